#include "port_fields.h"
#include "shell/reg_values.h"
#include "shell/text_functions.h"

void iniReadPortSettings(LPCSTR section, PortSettings* record, const PortSettings* defaults,
                         LPCSTR file) {
  PortSettings result = *defaults;
  for (const PortField& field : kPortFields) {
    switch (field.form) {
      case PortForm::Long:
        *portField<int32_t>(&result, field) =
            iniReadInt(section, field.readName, *portField<int32_t>(defaults, field), file);
        break;
      case PortForm::Byte:
        *portField<BYTE>(&result, field) = static_cast<BYTE>(
            GetPrivateProfileInt(section, field.readName, *portField<BYTE>(defaults, field), file));
        break;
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

int iniWritePortSettings(LPCSTR section, const PortSettings* record, LPCSTR file, ChangeMask mask) {
  bool ok = true;
  for (const PortField& field : kPortFields) {
    if (!(mask & portKeyFlag(field.key))) continue;
    BOOL written = TRUE;
    switch (field.form) {
      case PortForm::Long:
        written = iniWriteLong(section, field.name, *portField<int32_t>(record, field), file);
        break;
      case PortForm::Byte:
        written = iniWriteInt(section, field.name, *portField<BYTE>(record, field), file);
        break;
      case PortForm::Int:
        written = iniWriteInt(section, field.name, *portField<int32_t>(record, field), file);
        break;
      case PortForm::Bool:
        written = iniWriteBool(section, field.name, *portField<int32_t>(record, field), file);
        break;
      case PortForm::Text:
        written =
            WritePrivateProfileString(section, field.name, portField<char>(record, field), file);
        break;
    }
    ok = ok && written;
  }
  return ok ? 1 : 0;
}

int iniWriteStringBox(LPCSTR section, const StringBoxSet* set, LPCSTR file) {
  bool ok = true;
  for (int n = 0; n < kStringBoxButtons; ++n) {
    char key[24];
    wsprintf(key, "StringTitle%d", n + 1);
    ok = WritePrivateProfileString(section, key, set->title[n], file) && ok;
    wsprintf(key, "String%d", n + 1);
    ok = WritePrivateProfileString(section, key, set->text[n], file) && ok;
  }
  return ok ? 1 : 0;
}

void iniReadStringBox(LPCSTR section, StringBoxSet* set, const StringBoxSet* defaults,
                      LPCSTR file) {
  StringBoxSet result;
  for (int n = 0; n < kStringBoxButtons; ++n) {
    char key[24];
    wsprintf(key, "StringTitle%d", n + 1);
    GetPrivateProfileString(section, key, defaults->title[n], result.title[n], kStringBoxTitleBytes,
                            file);
    wsprintf(key, "String%d", n + 1);
    GetPrivateProfileString(section, key, defaults->text[n], result.text[n],
                            kStringBoxTextBytes - 1, file);
  }
  *set = result;
}
