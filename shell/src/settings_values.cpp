/*
 * Describes the plain registry values as tables that pair a value name with its form and the
 * address of its field in Settings. readValues and writeValues walk such a table, so a new entry
 * is loaded and saved without further code, provided the table itself is used on both sides. The
 * tables are built afresh on each call and hold raw pointers, so they must not outlive the arrays
 * they point into. An entry with saved set to false is read but not written.
 */
#include "settings_values.h"

#include "shell/reg_values.h"

namespace {

// The int* parameter guarantees the type that readValues and writeValues cast the target back to
// for this form.
StoredValue dword(const char* name, int* target, bool saved = true) {
  return {name, Form::Dword, target, 0, saved};
}
// YesNo and TrueFalse are read by the same function and differ only in how they are written.
StoredValue yesNo(const char* name, int* target, bool saved = true) {
  return {name, Form::YesNo, target, 0, saved};
}
StoredValue trueFalse(const char* name, int* target) { return {name, Form::TrueFalse, target, 0}; }
// N is deduced from the array, so the size given to the reader matches the buffer: a char[16]
// field gives 16. A plain pointer would not compile here.
template <size_t N>
StoredValue text(const std::string& name, char (&target)[N]) {
  return {name, Form::String, target, static_cast<int>(N)};
}
// numbered("Init", 0) gives "Init0".
std::string numbered(const char* stem, int n) { return stem + std::to_string(n); }

}  // namespace

// ResetDelay is loaded but not written back, since its saved flag is false.
KeyTable taskValues() {
  TaskSettings& t = Settings.Task;
  return {"Task",
          {yesNo("TaskChange", &t.TaskChange), dword("ChangeCount", &t.ChangeCount),
           dword("ResetDelay", &t.ResetDelay, false)}};
}

// The quoted names are the registry names. Odd spellings such as AllwaysNetSelect must stay, or
// values already stored would no longer be found. Header is absent because it needs escaping, and
// BaudrateCheck is read only.
KeyTable startupValues() {
  StartupSettings& s = Settings.Startup;
  return {"Startup",
          {dword("Port", &s.Port), yesNo("AutoCursoronDialog", &s.AutoCursoronDialog),
           yesNo("OneKeyCancel", &s.OneKeyCancel), yesNo("OneKeyBacklog", &s.OneKeyBacklog),
           yesNo("BacklogFilter", &s.BacklogFilter), yesNo("EscapeCut", &s.EscapeCut),
           yesNo("AccessLog", &s.AccessLog), yesNo("BinaryLog", &s.BinaryLog),
           yesNo("CheckWidth", &s.CheckWidth), yesNo("Japanese", &s.Japanese),
           yesNo("NetSelect", &s.NetSelect), yesNo("AllwaysNetSelect", &s.AllwaysNetSelect),
           yesNo("SyncNetSelect", &s.SyncNetSelect),
           yesNo("EnableMacroPassword", &s.EnableMacroPassword),
           yesNo("WindowTopLevel", &s.WindowTopLevel), yesNo("TimeLong", &s.TimeLong),
           yesNo("BaudrateCheck", &s.BaudrateCheck, false)}};
}

KeyTable netSelectValues() {
  NetSelectSettings& n = Settings.NetSelect;
  return {"NetSelect",
          {yesNo("CursorLoop", &n.CursorLoop), yesNo("TextOnly", &n.TextOnly),
           yesNo("Simple", &n.Simple), dword("IconXsize", &n.IconXsize),
           dword("IconYsize", &n.IconYsize)}};
}

KeyTable directoryValues() {
  DirectorySettings& d = Settings.Directory;
  return {
      "Directory",
      {text("Log", d.Log), text("Macro", d.Macro), text("Send", d.Send), text("Upload", d.Upload),
       text("Download", d.Download), text("BackLog", d.BackLog), text("NetData", d.NetData),
       text("Icon", d.Icon), text("Access", d.Access), text("BinaryLog", d.BinaryLog)}};
}

// The Init strings count from 0 in both the registry and the array, unlike the wave names and
// execute entries, which are stored from 1.
KeyTable modemValues() {
  ModemSettings& m = Settings.Modems;
  KeyTable table{"Modems", {text("Dial", m.Dial)}};
  for (int i = 0; i < kModemInitCount; ++i)
    table.values.push_back(text(numbered("Init", i), m.Init[i]));
  // The member is Error while the stored name is "ERROR"; ERROR is a macro in the Windows headers
  // and could not serve as a member name there.
  for (StoredValue v : {text("OK", m.OK), text("BUSY1", m.BUSY1), text("BUSY2", m.BUSY2),
                        text("CONNECT", m.CONNECT), text("ERROR", m.Error),
                        text("CARRIER1", m.CARRIER1), text("CARRIER2", m.CARRIER2)}) {
    table.values.push_back(v);
  }
  return table;
}

KeyTable dialValues() {
  DialSettings& d = Settings.Dial;
  return {"Dial",
          {trueFalse("Plus", &d.Plus), trueFalse("ConnectNext", &d.ConnectNext),
           dword("RedialTime", &d.RedialTime)}};
}

// BackLog, Access and BinaryLog also occur under Directory. The separate keys keep the file names
// and the folders apart.
KeyTable fileNameValues() {
  FileNameSettings& f = Settings.FileName;
  return {"FileName",
          {text("OnCDLog", f.OnCDLog), text("BackLog", f.BackLog), text("Access", f.Access),
           text("BinaryLog", f.BinaryLog), text("Net", f.Net), text("AccessTable", f.AccessTable),
           text("Editor", f.Editor)}};
}

KeyTable bufferValues() {
  return {"Buffers",
          {dword("Log", &Settings.Buffers.Log), dword("BackLog", &Settings.Buffers.BackLog)}};
}

// The form must match the field's stored style: StringBox is written as TrueFalse, BackspaceCls as
// YesNo. Swapping them would change what is written though both read alike.
KeyTable viewValues() {
  ViewSettings& v = Settings.View;
  return {"View",
          {yesNo("BackspaceCls", &v.BackspaceCls), dword("Width", &v.Width),
           dword("EdgeSpace", &v.EdgeSpace), dword("Space", &v.Space), dword("Tab", &v.Tab),
           dword("Scroll", &v.Scroll), dword("ScrollMax", &v.ScrollMax),
           trueFalse("StringBox", &v.StringBox), dword("StringBoxType", &v.StringBoxType),
           dword("CursorPercentage", &v.CursorPercentage)}};
}

KeyTable backlogValues() {
  BacklogSettings& b = Settings.Backlog;
  return {"Backlog",
          {dword("Save", &b.Save), dword("EdgeSpace", &b.EdgeSpace), dword("Space", &b.Space),
           dword("Tab", &b.Tab), dword("BarHeight", &b.BarHeight)}};
}

KeyTable lineEditValues() {
  LineEditSettings& l = Settings.LineEdit;
  return {"LineEdit",
          {dword("MaxLine", &l.MaxLine), trueFalse("AutoIndent", &l.AutoIndent),
           trueFalse("Child", &l.Child)}};
}

// Each extension takes two values with the same number, Ext0 with Exec0, then Ext1 with Exec1.
KeyTable extensionValues() {
  KeyTable table{"Extension", {}};
  for (int i = 0; i < kExtensionCount; ++i) {
    table.values.push_back(text(numbered("Ext", i), Settings.Extension[i].ext));
    // The temporary string behind c_str() lives until the end of the statement, by which time
    // dword has copied it into the entry's name.
    table.values.push_back(dword(numbered("Exec", i).c_str(), &Settings.Extension[i].exec));
  }
  // Makes the whole table read only, so writeValues would store nothing from it.
  for (StoredValue& v : table.values) v.saved = false;
  return table;
}

// Wave names are stored from 1: WaveName1 belongs to s.WaveName[0].
KeyTable soundValues() {
  SoundSettings& s = Settings.Sound;
  KeyTable table{"Sound",
                 {trueFalse("Wave", &s.Wave), trueFalse("Connect", &s.Connect),
                  trueFalse("Binary", &s.Binary), trueFalse("Sync", &s.Sync)}};
  for (int i = 0; i < kWaveCount; ++i)
    table.values.push_back(text(numbered("WaveName", i + 1), s.WaveName[i]));
  return table;
}

// While Settings.Execute is null the table has no values. Loading then reads nothing, and saving
// creates the key but writes no values and still succeeds.
KeyTable executeValues() {
  KeyTable table{"Execute", {}};
  if (Settings.Execute == nullptr) return table;
  for (int i = 0; i < kExecuteCount; ++i) {
    table.values.push_back(text(numbered("Name", i + 1), Settings.Execute[i].name));
    table.values.push_back(trueFalse(numbered("Kind", i + 1).c_str(), &Settings.Execute[i].kind));
  }
  return table;
}

// The password is left out because it is stored scrambled: readTable reads it and writeMail writes
// it.
KeyTable mailValues() {
  MailSettings& m = Settings.Mail;
  return {"Mail",
          {trueFalse("Used", &m.Used), trueFalse("Startup", &m.Startup), text("Address", m.Address),
           text("UserName", m.UserName)}};
}

// Goes through the whole table, whatever a single read returns. The form decides the cast of
// target, so a form that does not fit its field would corrupt memory.
void readValues(HKEY key, const std::vector<StoredValue>& values) {
  for (const StoredValue& v : values) {
    const char* name = v.name.c_str();
    switch (v.form) {
      case Form::Dword:
        regReadDword(key, name, static_cast<int*>(v.target));
        break;
      case Form::YesNo:
      case Form::TrueFalse:
        regReadBool(key, name, static_cast<int*>(v.target));
        break;
      case Form::String:
        regReadString(key, name, static_cast<char*>(v.target), v.size);
        break;
    }
  }
}

// Carries on after a failed value so that the others are still stored; the result is 0 if at least
// one write failed.
int writeValues(HKEY key, const std::vector<StoredValue>& values) {
  bool ok = true;
  for (const StoredValue& v : values) {
    // Read-only entries are passed over without affecting the result.
    if (!v.saved) continue;
    const char* name = v.name.c_str();
    LONG status = ERROR_SUCCESS;
    switch (v.form) {
      case Form::Dword:
        status = regWriteDword(key, name, *static_cast<int*>(v.target));
        break;
      case Form::YesNo:
        status = regWriteBool(key, name, *static_cast<int*>(v.target));
        break;
      case Form::TrueFalse:
        status = regWriteTrueFalse(key, name, *static_cast<int*>(v.target));
        break;
      case Form::String:
        status = regWriteString(key, name, static_cast<char*>(v.target));
        break;
    }
    ok = ok && status == ERROR_SUCCESS;
  }
  return ok ? 1 : 0;
}
