# A table whose rows form a cycle: the shell on the terminal, the terminal
# on the shell.
qor_layer(shell ON terminal)
qor_layer(terminal ON shell)
