/*
 * Reads and writes port records and string boxes as INI text, either straight from a file or
 * through section values already in memory. The port functions are driven by kPortFields, while
 * the string boxes use numbered keys. Readers build a local result and assign it at the end, so
 * the defaults and the target may be the same object. The file writers load the section, let the
 * in-memory overload change it, and save it.
 */
#include <climits>

#include "port_fields.h"
#include "shell/ini_section.h"
#include "shell/resource.h"
#include "shell/reg_values.h"
#include "shell/text_functions.h"

void iniReadPortSettings(LPCSTR section, PortSettings* record, const PortSettings* defaults,
                         LPCSTR file) {
  // Starting from the defaults also supplies the members that have no row in kPortFields, such as
  // RecvMax.
  PortSettings result = *defaults;
  for (const PortField& field : kPortFields) {
    switch (field.form) {
      case PortForm::Long:
        *portField<int32_t>(&result, field) =
            iniReadInt(section, field.readName, *portField<int32_t>(defaults, field), file);
        break;
      // The cast keeps the low byte only: a stored 256 reads as 0.
      case PortForm::Byte:
        *portField<BYTE>(&result, field) = static_cast<BYTE>(
            GetPrivateProfileInt(section, field.readName, *portField<BYTE>(defaults, field), file));
        break;
      // The API returns an unsigned number; the cast brings a negative one back, so "-1" reads as
      // -1.
      case PortForm::Int:
        *portField<int32_t>(&result, field) = static_cast<int32_t>(GetPrivateProfileInt(
            section, field.readName, *portField<int32_t>(defaults, field), file));
        break;
      case PortForm::Bool:
        *portField<int32_t>(&result, field) =
            iniReadBool(section, field.readName, *portField<int32_t>(defaults, field), file);
        break;
      case PortForm::Text:
        GetPrivateProfileString(section, field.readName, portField<char>(defaults, field),
                                portField<char>(&result, field), kTelnetPortBytes, file);
        break;
    }
  }
  *record = result;
}

// The file forms take the section whole and write it back once: a save is
// one rewrite of the file, and a kill leaves it all old or all new.
int iniWritePortSettings(LPCSTR section, const PortSettings* record, LPCSTR file, ChangeMask mask) {
  IniSection values;
  // The load has to come first: the section is written back whole, so keys outside the mask
  // survive only because they were read here.
  values.load(file, section);
  iniWritePortSettings(values, record, mask);
  return values.save() ? 1 : 0;
}

int iniWriteStringBox(LPCSTR section, const StringBoxSet* set, LPCSTR file) {
  IniSection values;
  values.load(file, section);
  iniWriteStringBox(values, set);
  return values.save() ? 1 : 0;
}

void iniReadStringBox(LPCSTR section, StringBoxSet* set, const StringBoxSet* defaults,
                      LPCSTR file) {
  StringBoxSet result;
  for (int n = 0; n < kStringBoxButtons; ++n) {
    // Room for the longest key: 11 letters of "StringTitle", up to 10 digits and the terminator
    // make 22 bytes.
    char key[24];
    // Keys count from 1: button 0 uses StringTitle1 and String1.
    wsprintf(key, "StringTitle%d", n + 1);
    GetPrivateProfileString(section, key, defaults->title[n], result.title[n], kStringBoxTitleBytes,
                            file);
    wsprintf(key, "String%d", n + 1);
    // The size is one below kStringBoxTextBytes, as in the in-memory and registry readers. Change
    // all three together, or the same text will be cut at different lengths.
    GetPrivateProfileString(section, key, defaults->text[n], result.text[n],
                            kStringBoxTextBytes - 1, file);
  }
  *set = result;
}

namespace {

// GetPrivateProfileInt's rule on a value: blanks, a sign, then digits up
// to the first other character, saturating.
UINT profileUint(LPCSTR text) {
  LPCSTR p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Clamping at each digit keeps the long long from overflowing however long the text is:
    // "4294967296" stays at 4294967295.
    if (value > UINT_MAX) value = UINT_MAX;
  }
  return static_cast<UINT>(negative ? -value : value);
}

// The default stands in only for a key that was not found; a key found with an empty value gives
// an empty text.
void readText(const IniSectionValues& values, LPCSTR key, LPCSTR defaultText, LPSTR output,
              int size) {
  LPCSTR text = values.find(key);
  copyBounded(output, text != nullptr ? text : defaultText, size);
}

}  // namespace

void iniReadPortSettings(const IniSectionValues& values, PortSettings* record,
                         const PortSettings* defaults) {
  PortSettings result = *defaults;
  for (const PortField& field : kPortFields) {
    // A null text means the key is absent. The number forms then keep the value copied from the
    // defaults, while Bool and Text hand the default to their helper.
    LPCSTR text = values.find(field.readName);
    switch (field.form) {
      case PortForm::Long: {
        int value = 0;
        // Text that parseIniNumber turns down leaves the default in place, unlike the Byte and Int
        // forms, where text without digits becomes 0.
        if (text != nullptr && parseIniNumber(text, &value)) {
          *portField<int32_t>(&result, field) = value;
        }
        break;
      }
      case PortForm::Byte:
        if (text != nullptr)
          *portField<BYTE>(&result, field) = static_cast<BYTE>(profileUint(text));
        break;
      case PortForm::Int:
        if (text != nullptr) {
          *portField<int32_t>(&result, field) = static_cast<int32_t>(profileUint(text));
        }
        break;
      case PortForm::Bool:
        *portField<int32_t>(&result, field) =
            iniBoolFromText(text, *portField<int32_t>(defaults, field));
        break;
      case PortForm::Text:
        readText(values, field.readName, portField<char>(defaults, field),
                 portField<char>(&result, field), kTelnetPortBytes);
        break;
    }
  }
  *record = result;
}

void iniReadStringBox(const IniSectionValues& values, StringBoxSet* set,
                      const StringBoxSet* defaults) {
  StringBoxSet result;
  for (int n = 0; n < kStringBoxButtons; ++n) {
    char key[24];
    wsprintf(key, "StringTitle%d", n + 1);
    readText(values, key, defaults->title[n], result.title[n], kStringBoxTitleBytes);
    wsprintf(key, "String%d", n + 1);
    readText(values, key, defaults->text[n], result.text[n], kStringBoxTextBytes - 1);
  }
  *set = result;
}

// There is no mask here: each title and text is set, changed or not.
void iniWriteStringBox(IniSectionValues& values, const StringBoxSet* set) {
  for (int n = 0; n < kStringBoxButtons; ++n) {
    char key[24];
    wsprintf(key, "StringTitle%d", n + 1);
    values.set(key, set->title[n]);
    wsprintf(key, "String%d", n + 1);
    values.set(key, set->text[n]);
  }
}

void iniWritePortSettings(IniSectionValues& values, const PortSettings* record, ChangeMask mask) {
  for (const PortField& field : kPortFields) {
    // A key outside the mask is not touched, so the section keeps the value it had.
    if (!(mask & portKeyFlag(field.key))) continue;
    // Sized for the telnetPort text; the extra 16 bytes alone would hold the longest number,
    // "-2147483648", with its terminator.
    char text[kTelnetPortBytes + 16];
    switch (field.form) {
      case PortForm::Long:
        wsprintf(text, "%ld", static_cast<long>(*portField<int32_t>(record, field)));
        break;
      case PortForm::Byte:
        wsprintf(text, "%d", *portField<BYTE>(record, field));
        break;
      case PortForm::Int:
        wsprintf(text, "%d", *portField<int32_t>(record, field));
        break;
      case PortForm::Bool:
        // Writes a word, not a digit. iniBoolFromText loads its words for comparison through the
        // same loadText, so the two agree while the same resource library is bound.
        loadText(*portField<int32_t>(record, field) ? IDS_TRUE : IDS_FALSE, text, sizeof text);
        break;
      case PortForm::Text:
        copyBounded(text, portField<char>(record, field), kTelnetPortBytes);
        break;
    }
    values.set(field.name, text);
  }
}
