// Internal: the plain values of the settings keys as tables, shared by the
// loader and the savers.
#pragma once

#include <string>
#include <vector>

#include "shell/settings.h"

enum class Form { Dword, YesNo, TrueFalse, String };

struct StoredValue {
  std::string name;
  Form form;
  void* target;
  int size;  // String: buffer bytes
  bool saved = true;
};

struct KeyTable {
  const char* key;
  std::vector<StoredValue> values;
};

// Key tables in the order the loader reads them (the special parts of
// Startup and Mail are handled by the loader and saver themselves).
KeyTable taskValues();
KeyTable startupValues();
KeyTable netSelectValues();
KeyTable directoryValues();
KeyTable modemValues();
KeyTable dialValues();
KeyTable fileNameValues();
KeyTable bufferValues();
KeyTable viewValues();
KeyTable backlogValues();
KeyTable lineEditValues();
KeyTable extensionValues();
KeyTable soundValues();
KeyTable executeValues();
KeyTable mailValues();

void readValues(HKEY key, const std::vector<StoredValue>& values);
// 1 when every value was stored.
int writeValues(HKEY key, const std::vector<StoredValue>& values);
// Writes one key of the tree from its table (a partial save): 1 when stored.
int saveKey(const KeyTable& table);

// Window rectangles, command icons (window_settings.cpp).
void setDefaultWindowSettings();
void readWindowPositions(HKEY terminal);
int writeWindowPositions(HKEY terminal);
void readSmartIcons(HKEY terminal);
void installDefaultSmartIcons();
void setDefaultPageButtons();

// Fonts and colours (font_colour_settings.cpp).
void setDefaultFontsAndColours();
void readFonts(HKEY terminal);
int writeFonts(HKEY terminal);
KeyTable colourValues();
