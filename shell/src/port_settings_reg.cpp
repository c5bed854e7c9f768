/*
 * Moves port records and string boxes between memory and the registry. The port functions loop
 * over kPortFields and then over two small tables of values that have no change flag. Readers
 * write straight into the caller's record and leave a member alone when its value can't be read,
 * so the record must hold its defaults beforehand. The port writer carries on after a failure and
 * reports one result; the string box writer opens its own key, stops at the first failure and
 * shows an error box.
 */
#include "port_fields.h"
#include "shell/error_box.h"
#include "shell/resource.h"
#include "shell/reg_values.h"
#include "shell/settings.h"

namespace {

// A value name and the int32_t member it belongs to, for values outside the common table.
struct Extra {
  const char* name;
  int32_t PortSettings::*member;
};
// Stored as DWORD values.
constexpr Extra kQueueValues[] = {{"RecvMax", &PortSettings::RecvMax},
                                  {"SendMax", &PortSettings::SendMax},
                                  {"XonLimits", &PortSettings::XonLimits},
                                  {"XoffLimits", &PortSettings::XoffLimits}};
// Stored as words, through regReadBool and regWriteBool.
constexpr Extra kLineOptions[] = {{"CDTrue", &PortSettings::CDTrue},
                                  {"endER", &PortSettings::endER}};

}  // namespace

void regReadPortSettings(HKEY key, PortSettings* record) {
  for (const PortField& field : kPortFields) {
    switch (field.form) {
      case PortForm::Long:
      case PortForm::Int:
        regReadDword(key, field.readName, portField<int32_t>(record, field));
        break;
      case PortForm::Byte: {
        // Parity is read as a number whose low byte is kept; the other two
        // as their first byte: the same for a DWORD value.
        regReadByte(key, field.readName, portField<BYTE>(record, field));
        break;
      }
      case PortForm::Bool:
        regReadBool(key, field.readName, portField<int32_t>(record, field));
        break;
      case PortForm::Text:
        regReadString(key, field.readName, portField<char>(record, field), kTelnetPortBytes);
        break;
    }
  }
  for (const Extra& e : kQueueValues) regReadDword(key, e.name, &(record->*e.member));
  for (const Extra& e : kLineOptions) regReadBool(key, e.name, &(record->*e.member));
}

void regReadStringBox(HKEY key, StringBoxSet* set) {
  for (int n = 0; n < kStringBoxButtons; ++n) {
    char name[24];
    wsprintf(name, "StringTitle%d", n + 1);
    regReadString(key, name, set->title[n], kStringBoxTitleBytes);
    wsprintf(name, "String%d", n + 1);
    regReadString(key, name, set->text[n], kStringBoxTextBytes - 1);
  }
}

int regWritePortSettings(HKEY key, const PortSettings* record, ChangeMask mask) {
  bool ok = true;
  for (const PortField& field : kPortFields) {
    // Values outside the mask stay in the registry as they are.
    if (!(mask & portKeyFlag(field.key))) continue;
    LONG status = ERROR_SUCCESS;
    switch (field.form) {
      case PortForm::Long:
      case PortForm::Int:
        status = regWriteDword(key, field.name, *portField<int32_t>(record, field));
        break;
      case PortForm::Byte:
        // The byte is widened to a DWORD. Its low byte is stored first, and that is the one
        // regReadByte takes back.
        status = regWriteDword(key, field.name, *portField<BYTE>(record, field));
        break;
      case PortForm::Bool:
        // Writes True or False, while the line options below use Yes or No; boolFromWord looks for
        // both pairs.
        status = regWriteTrueFalse(key, field.name, *portField<int32_t>(record, field));
        break;
      case PortForm::Text:
        status = regWriteString(key, field.name, portField<char>(record, field));
        break;
    }
    // One failure makes the result 0 for good, yet the remaining values are still tried.
    ok = ok && status == ERROR_SUCCESS;
  }
  // These values have no flag of their own, so only a save of all keys writes them; a partial mask
  // leaves them alone.
  if (mask == kAllPortKeys) {
    // The write stands to the left of && so that it still runs after an earlier failure.
    for (const Extra& e : kQueueValues)
      ok = regWriteDword(key, e.name, record->*e.member) == ERROR_SUCCESS && ok;
    for (const Extra& e : kLineOptions)
      ok = regWriteBool(key, e.name, record->*e.member) == ERROR_SUCCESS && ok;
  }
  return ok ? 1 : 0;
}

int regWriteStringBox(int portIndex, const StringBoxSet* set) {
  // The index counts from 0 and the key names from 1: index 0 writes to "Port1".
  if (portIndex < 0 || portIndex >= kSessionCount) return 0;
  char name[16];
  wsprintf(name, "Port%d", portIndex + 1);
  HKEY key = createSettingsKey(name);
  bool ok = key != nullptr;
  // With a null key ok is already false, so the loop does not run.
  for (int n = 0; ok && n < kStringBoxButtons; ++n) {
    char value[24];
    wsprintf(value, "StringTitle%d", n + 1);
    ok = regWriteString(key, value, set->title[n]) == ERROR_SUCCESS;
    wsprintf(value, "String%d", n + 1);
    ok = ok && regWriteString(key, value, set->text[n]) == ERROR_SUCCESS;
  }
  // The close comes first in the expression, so the key is closed even after a failed write, and a
  // failed close also counts as failure.
  if (key != nullptr) ok = closeWrittenKey(key) && ok;
  if (!ok) showErrorBox(IDS_CANNOT_WRITE_FILE);
  return ok ? 1 : 0;
}
