# Which folder may include which: the layers of the tree, lowest first.
#
#   qor_layer(FOLDER [ON FOLDER...] [TESTS FOLDER...])
#
# A folder's sources and headers may include its own headers and those of
# the folders it sits ON, and of every folder those sit on in turn.  Its
# tests (files under a tests/ folder) may also include the test support
# (QOR_TEST_SUPPORT) and the folders listed after TESTS.  A header belongs
# to the folder whose include/ holds it ("terminal/panes.h" is
# terminal/include/terminal/panes.h), a private header to the folder it
# lies in.  Every folder with sources needs its row; the rows may form no
# cycle.  cmake/check_includes.cmake checks the tree against them (the
# ctest test include_rules).

# The test support every test may use: the helpers, the stand-in modem
# and the transfer peer the tests drive.
set(QOR_TEST_SUPPORT tools/testsupport tools/qormodem tools/qorxfer)

# The platform and the libraries over it.
qor_layer(platform)
qor_layer(resources ON platform)
qor_layer(libs/records ON platform)
qor_layer(libs/codeconv ON platform)
qor_layer(libs/escape ON platform)
qor_layer(libs/nt35shim ON platform)
qor_layer(libs/icons ON libs/nt35shim)
qor_layer(core ON platform)

# The transfer protocols: the plug-ins on their host's link.
qor_layer(transfer/hostlink ON platform)
foreach(plugin bplus mlink quickvan transit xymodem zmodem)
  qor_layer(transfer/${plugin} ON transfer/hostlink)
endforeach()

# The application: the shell (resources, settings, window framework), the
# terminal session and its windows, the macro engine, the settings dialogs,
# the connection directory, and the program over all of them.  The terminal
# window's tests open their windows the way the program does.
qor_layer(shell ON core libs/records)
qor_layer(terminal ON shell libs/codeconv libs/escape libs/icons transfer/hostlink
          TESTS program)
qor_layer(macro ON terminal)
qor_layer(settings ON terminal)
qor_layer(directory ON settings)
qor_layer(program ON directory macro)

# The tools, the patch tool, the fuzz targets and the benchmarks.
qor_layer(tools/testsupport ON platform)
qor_layer(patchtool ON platform)
qor_layer(tools/qorasm ON macro)
qor_layer(tools/qorbacklog ON terminal)
qor_layer(tools/qorconv ON libs/codeconv)
qor_layer(tools/qordialog ON program)
qor_layer(tools/qorhostemu ON platform)
qor_layer(tools/qormacro ON program)
qor_layer(tools/qormail ON program)
qor_layer(tools/qormodem ON platform)
qor_layer(tools/qornet ON program)
qor_layer(tools/qorscreen ON terminal)
qor_layer(tools/qorterm ON program)
qor_layer(tools/qorxfer ON transfer/hostlink)
qor_layer(fuzz ON program patchtool transfer/bplus transfer/mlink transfer/quickvan transfer/transit
          transfer/xymodem transfer/zmodem)
qor_layer(bench ON program patchtool ${QOR_TEST_SUPPORT})
