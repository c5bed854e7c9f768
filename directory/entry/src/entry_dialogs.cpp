// The entry dialog and the entry's line-settings dialog.
#include "directory/entry_dialogs.h"

#include <array>
#include <cstring>
#include <new>

#include "codeconv.h"
#include "directory/call_log.h"
#include "escape.h"
#include "resource_ids.h"
#include "settings/number_field.h"
#include "settings/settings_dialogs.h"
#include "shell/dialog_support.h"
#include "shell/error_box.h"
#include "shell/framework.h"
#include "shell/help.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_functions.h"

namespace {

constexpr int kLabelBytes = 60;
constexpr int kQuestionBytes = 128;
constexpr int kCaptionBytes = 20;
// These counts go with runs of consecutive string ids: the lists are filled from a first id plus
// 0, 1, 2 and so on. A count and its strings must change together.
constexpr int kAutoLoginSamples = 3;
constexpr int kBaudRates = 13;
constexpr int kLineEnds = 5;
constexpr int kReceiveProtocols = 18;  // none and the 17 receiving ones
constexpr int kSendProtocols = 14;     // none and the 13 sending ones
constexpr int kModemInits = 5;
constexpr int kBaudTextBytes = 128;
constexpr int kHours = 24;

// The entry dialog's controls.
enum : int {
  kName = IDC_ENTRY_NAME,
  kUserId = IDC_ENTRY_USER_ID,
  kPassword = IDC_ENTRY_PASSWORD,
  kTelNo = IDC_ENTRY_NUMBER,
  kLog = IDC_ENTRY_LOG,
  kMacro = IDC_ENTRY_MACRO,
  kIcon = IDC_ENTRY_ICON,
  kAutoStr1 = IDC_ENTRY_ANSWER_1,
  kAutoStr2 = IDC_ENTRY_ANSWER_2,
  kAutoStr3 = IDC_ENTRY_ANSWER_3,
  kPortList = IDC_ENTRY_PORT,
  kAutoLogin = IDC_ENTRY_AUTO_LOGIN,
  kStartHour = IDC_ENTRY_START_HOUR,
  kEndHour = IDC_ENTRY_END_HOUR,
  kDialPlus = IDC_ENTRY_NEXT_ON_REDIAL,
  kTapi = IDC_ENTRY_TAPI,
  kNumberLabel = IDC_ENTRY_NUMBER_LABEL,
  kLineButton = IDC_ENTRY_OPEN_LINE,
};

// The line-settings dialog's controls.
enum : int {
  kBaud = IDC_ENTRY_LINE_BAUD,
  kParityFirst = IDC_ENTRY_LINE_PARITY_FIRST,
  kParityLast = IDC_ENTRY_LINE_PARITY_LAST,
  kByte7 = IDC_ENTRY_LINE_7_BITS,
  kByte8 = IDC_ENTRY_LINE_8_BITS,
  kStopFirst = IDC_ENTRY_LINE_STOP_FIRST,
  kStopLast = IDC_ENTRY_LINE_STOP_LAST,
  kFlowXon = IDC_ENTRY_LINE_XON_XOFF,
  kFlowHard = IDC_ENTRY_LINE_RTS_CTS,
  kFlowDtr = IDC_ENTRY_LINE_DTR_DSR,
  kSiso = IDC_ENTRY_LINE_SISO,
  kEcho = IDC_ENTRY_LINE_LOCAL_ECHO,
  kBplus = IDC_ENTRY_LINE_BPLUS_AUTO,
  kZmodem = IDC_ENTRY_LINE_ZMODEM_AUTO,
  kSendDelay = IDC_ENTRY_LINE_SEND_DELAY,
  kDbcs = IDC_ENTRY_LINE_KANJI_CODE,
  kEscape = IDC_ENTRY_LINE_TERMINAL,
  kInitialize = IDC_ENTRY_LINE_MODEM_INIT,
  kTelMoney = IDC_ENTRY_LINE_CHARGES,
  kSendCr = IDC_ENTRY_LINE_SEND_CR,
  kSendLf = IDC_ENTRY_LINE_SEND_LF,
  kRecvCr = IDC_ENTRY_LINE_RECV_CR,
  kRecvLf = IDC_ENTRY_LINE_RECV_LF,
  kDownload = IDC_ENTRY_LINE_DOWNLOAD,
  kUpload = IDC_ENTRY_LINE_UPLOAD,
  kTelnetPort = IDC_ENTRY_LINE_TELNET_PORT,
  kFixedLine = IDC_ENTRY_LINE_FIXED_LINES,
  kTelnetLabel = IDC_ENTRY_LINE_TELNET_LABEL,
  kStringBox = IDC_ENTRY_LINE_STRING_BOX,
};

// The entry's number fields: the pause after a sent CR and the screen's
// fixed line count.
constexpr NumberField kSendDelayField{kSendDelay, 0, 65535};
constexpr NumberField kFixedLineField{kFixedLine, 0, 255};

// One check box stands for a whole mask: it shows as checked when at least one of the bits is set,
// and checking it sets them all.
struct FlowGroup {
  int id;
  int32_t bits;
};
// The masks do not overlap and together make 0x1F (0x01 + 0x06 + 0x18), the part of Flow that
// store() rebuilds. A new group needs that constant widened too.
constexpr std::array<FlowGroup, 3> kFlowGroups{
    {{kFlowXon, 0x01}, {kFlowHard, 0x06}, {kFlowDtr, 0x18}}};

// Whether a port choice (0 the default port) is a network port.
bool isNetworkChoice(int port) {
  // The default is resolved before the comparison, so choice 0 counts as a network port when the
  // startup port is one. With 4 serial ports, 4 is serial and 5 is network.
  const int resolved = port == 0 ? Settings.Startup.Port : port;
  return resolved > serialPortCount;
}

// The session (1-9) of a port choice.
int sessionOfChoice(int port) {
  // The result is held within 1 to kSessionCount because callers subtract 1 and use it as an index
  // into the sessions' settings.
  int session = port == 0 ? Settings.Startup.Port : port;
  if (session < 1) session = 1;
  if (session > kSessionCount) session = kSessionCount;
  return session;
}

// What the dialogs share: the opener's part, texts read at their width.
class EntryDialogBase : public VQLModalDialog {
 protected:
  // An item's text in size bytes, never ending inside a double-byte
  // character.
  void readField(int id, LPSTR output, int size) const {
    output[0] = '\0';
    getItemText(id, output, size);
    // `end` follows the last complete character. For the bytes 'A', lead byte, NUL it stands at 1
    // when the lead byte is found without its partner, so the text is cut to "A". Such a half
    // arises when the size limit falls inside a pair.
    int end = 0;
    for (int i = 0; output[i] != '\0';) {
      const bool pair = QorIsLeadByte(static_cast<BYTE>(output[i])) != 0;
      if (pair && output[i + 1] == '\0') break;
      i += pair ? 2 : 1;
      end = i;
    }
    output[end] = '\0';
  }
  void addItem(int id, LPCSTR text) const {
    sendItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  void addTextItem(int id, UINT textId) const {
    char text[kQuestionBytes] = "";
    loadText(textId, text, sizeof text);
    addItem(id, text);
  }
  // Gives -1 (CB_ERR) when no row is selected, which callers have to handle before using it as an
  // index or a value.
  int selection(int id) const { return static_cast<int>(sendItemMessage(id, CB_GETCURSEL, 0, 0)); }
  void select(int id, int row) const {
    sendItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
  }
  // The control is disabled as well as hidden, so its keyboard shortcut cannot reach it while it
  // is out of sight.
  void showItem(int id, bool shown) const {
    HWND item = getItem(id);
    if (item == nullptr) return;
    ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
    EnableWindow(item, shown ? TRUE : FALSE);
  }
};

// A null dialog, from a failed allocation, ends like Cancel with 0, and so does each result other
// than 1. The mouse position is taken before the dialog opens because the dialogs may move the
// pointer to a control; it is put back when that setting is on.
int runEntryDialog(EntryDialogBase* dialog, int templateId, HWND owner) {
  if (dialog == nullptr) return 0;
  POINT mouse{};
  GetCursorPos(&mouse);
  const int result = dialog->doModal(templateId, owner, resourceInstance);
  if (Settings.Startup.AutoCursoronDialog != 0) SetCursorPos(mouse.x, mouse.y);
  return result == 1 ? 1 : 0;
}

// Edits one directory entry in place. The texts, hours and flags reach the entry only through
// store() on OK, while line settings taken over in portChanged() or edited in the line dialog are
// written to it at once. Callers own the entry, the icon text and the mask, which must last as
// long as the dialog.
class NetEntryDialog : public EntryDialogBase {
 public:
  NetEntryDialog(NetEntry* entry, LPSTR iconText, ChangeMask* mask)
      : entry_(entry), iconText_(iconText), changeMask_(mask) {}

  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_INITDIALOG) return VQLModalDialog::onMessage(message, wParam, lParam);
    centreWindow(handles.window);
    fill();
    // For WM_INITDIALOG, wParam is the control about to receive the focus, so the pointer goes
    // there.
    return moveCursorToControl(reinterpret_cast<HWND>(wParam), TRUE);
  }

  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override {
    switch (LOWORD(id)) {
      case IDOK:
        // A refused value leaves the dialog open with what the user typed.
        if (store()) endDialog(1);
        return 0;
      case IDCANCEL:
        endDialog(0);
        return 0;
      case CMD_HELP:
        showHelp(handles.window, IDH_NET_ENTRY);
        return 0;
      case kLineButton:
        // Passes the row now selected, not entry_->Port, which keeps the old port until OK. The
        // line dialog thus shows the fields that fit the port on screen.
        runEntryPortDialog(handles.window, entry_, iconText_, selection(kPortList), changeMask_);
        return 0;
      case kPortList:
        if (code == CBN_SELCHANGE) portChanged();
        return 0;
      default:
        return VQLModalDialog::onCommand(wParam, id, code, control);
    }
  }

 private:
  // `text` points straight into the entry or the caller's icon buffer, so reading a row back
  // writes the entry. `width` counts the closing NUL.
  struct Row {
    int id;
    LPSTR text;
    int width;  // bytes read back
  };
  // fill() and store() both walk this table, so a field's input limit and the size read back
  // cannot drift apart. A new text field needs only a row here and a larger array size.
  std::array<Row, 10> rows() const {
    NetEntry& e = *entry_;
    return {{{kName, e.Name, kNetNameBytes},
             {kUserId, e.UserID, 18},
             {kPassword, e.Password, 40},
             {kTelNo, e.TelNo, kNetTelNoBytes},
             {kLog, e.Log, 80},
             {kMacro, e.Macro, kNetTextBytes},
             {kIcon, iconText_, 14},
             {kAutoStr1, e.AutoStr1, kNetTextBytes},
             {kAutoStr2, e.AutoStr2, kNetTextBytes},
             {kAutoStr3, e.AutoStr3, kNetTextBytes}}};
  }

  void fill() {
    // A field takes no more than the entry stores of it.
    for (const Row& row : rows()) {
      // One byte is left for the NUL: the icon's 14 bytes accept 13.
      sendItemMessage(row.id, EM_LIMITTEXT, static_cast<WPARAM>(row.width - 1), 0);
      setItemText(row.id, row.text);
    }
    sendItemMessage(kAutoLogin, CB_LIMITTEXT, kNetTextBytes - 1, 0);

    // The order of these rows is the meaning of Port, since store() saves the row number itself: 0
    // is the default port, 1 to serialPortCount are the serial ports and the next row is the
    // network. With 4 serial ports the network is row 5.
    addTextItem(kPortList, IDS_DEFAULT_PORT);
    char format[kLabelBytes] = "";
    loadText(IDS_SERIAL_PORT_FORMAT, format, sizeof format);
    for (int port = 1; port <= serialPortCount; ++port) {
      char text[kLabelBytes + 16];
      wsprintf(text, format, port);
      addItem(kPortList, text);
    }
    addTextItem(kPortList, IDS_NETWORK_PORT);
    // A stored port beyond the list shows as the network row: 7 with 4 serial ports selects row 5,
    // and OK then stores 5.
    int port = entry_->Port;
    if (port < 0) port = 0;
    if (port > serialPortCount + 1) port = serialPortCount + 1;
    select(kPortList, port);

    // The entry's own script is row 0, ahead of the samples, so selecting row 0 shows what is
    // stored, even when it is empty.
    addItem(kAutoLogin, entry_->AutoLogin);
    for (int i = 0; i < kAutoLoginSamples; ++i)
      addTextItem(kAutoLogin, IDS_AUTOLOGIN_SAMPLE + static_cast<UINT>(i));
    select(kAutoLogin, 0);

    // Row 0 means no hour, which puts hour h in row h + 1; store() subtracts the 1 again.
    for (int list : {kStartHour, kEndHour}) {
      addTextItem(list, IDS_NO_HOUR);
      for (int hour = 0; hour < kHours; ++hour) {
        char text[16];
        wsprintf(text, "%d 時", hour);
        addItem(list, text);
      }
    }
    selectHour(kStartHour, entry_->StartHour);
    selectHour(kEndHour, entry_->EndHour);

    checkButton(kDialPlus, entry_->DialPlus != 0 ? BST_CHECKED : BST_UNCHECKED);
    checkButton(kTapi, entry_->TAPIUsed != 0 ? BST_CHECKED : BST_UNCHECKED);
    // Hiding the box does not clear its check mark, so store() writes the entry's TAPI choice back
    // unchanged at other shell levels.
    showItem(kTapi, shellLevel == 1 || shellLevel == 2);
    refreshLabel();
  }

  void selectHour(int list, int32_t hour) const {
    // Hour 9 selects row 10; -1, 24 or another value outside the day selects row 0.
    select(list, hour >= 0 && hour < kHours ? hour + 1 : 0);
  }

  // The name and the port are checked before the first write, so a refused OK leaves the entry's
  // fields as they were.
  bool store() {
    char name[kNetNameBytes];
    readField(kName, name, sizeof name);
    if (name[0] == '\0') {
      MessageBox(handles.window, "ネット名を指定して下さい", "", MB_OK);
      return false;
    }
    // The cast makes one test cover both ends: no selection, -1, becomes 65535 and is refused like
    // a row above 9.
    const auto port = static_cast<uint16_t>(selection(kPortList));
    if (port > 9) {
      MessageBox(handles.window, "正しいポート番号を指定して下さい", "", MB_OK);
      return false;
    }
    entry_->Port = port;
    for (const Row& row : rows()) readField(row.id, row.text, row.width);
    readField(kAutoLogin, entry_->AutoLogin, kNetTextBytes);
    entry_->StartHour = selection(kStartHour) - 1;
    entry_->EndHour = selection(kEndHour) - 1;
    // With nothing selected the subtraction gives -2, which is brought back to -1, the value for
    // no hour.
    if (entry_->StartHour < -1) entry_->StartHour = -1;
    if (entry_->EndHour < -1) entry_->EndHour = -1;
    entry_->DialPlus = isButtonChecked(kDialPlus) == BST_CHECKED ? 1 : 0;
    entry_->TAPIUsed = isButtonChecked(kTapi) == BST_CHECKED ? 1 : 0;
    return true;
  }

  void portChanged() {
    char text[kQuestionBytes] = "";
    char caption[kCaptionBytes] = "";
    loadText(IDS_COPY_PORT_QUESTION, text, sizeof text);
    loadText(IDS_QUESTION_CAPTION, caption, sizeof caption);
    const int row = selection(kPortList);
    if (row >= 0 &&
        MessageBox(handles.window, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
      // The whole structure is copied from the session that goes with the row. Row 0 uses the
      // startup port's session, and row 5 uses Settings.Port[4].
      entry_->portSettings = Settings.Port[sessionOfChoice(row) - 1];
      // Stored line keys of the entry would override what was taken over
      // at the next read: the entry now keeps all of them.
      *changeMask_ = kAllPortKeys;
    }
    // Runs whatever the answer was, because the label depends on the selected port and not on the
    // copied settings.
    refreshLabel();
  }

  void refreshLabel() const {
    const int row = selection(kPortList);
    char text[kLabelBytes] = "";
    loadText(row >= 0 && isNetworkChoice(row) ? IDS_HOST_LABEL : IDS_TELNO_LABEL, text,
             sizeof text);
    setItemText(kNumberLabel, text);
  }

  NetEntry* entry_;
  LPSTR iconText_;
  ChangeMask* changeMask_;
};

// Edits the entry's line settings and marks in the caller's mask which stored keys the user
// touched. fill() shows the values, noteChange() sets marks while the user works, and store()
// writes the values on OK. Marks are therefore set before it is known whether OK will follow,
// which is why the mask found at the start is kept for Cancel.
class EntryPortDialog : public EntryDialogBase {
 public:
  EntryPortDialog(NetEntry* entry, int port, ChangeMask* mask)
      : entry_(entry), port_(port), changeMask_(mask), found_(*mask) {}

  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_INITDIALOG) return VQLModalDialog::onMessage(message, wParam, lParam);
    centreWindow(handles.window);
    fill();
    // Setting the edit fields in fill() sends change notices of its own. Raising this only
    // afterwards keeps them from being marked as the user's changes.
    filled_ = 1;
    return moveCursorToControl(reinterpret_cast<HWND>(wParam), TRUE);
  }

  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override {
    switch (LOWORD(id)) {
      case IDOK:
        if (store()) endDialog(1);
        return 0;
      // Marks made since the dialog opened are taken back, while those already in the mask stay.
      case IDCANCEL:
        *changeMask_ = found_;
        endDialog(0);
        return 0;
      case CMD_HELP:
        showHelp(handles.window, IDH_ENTRY_PORT);
        return 0;
      case kStringBox: {
        // The entry's id in decimal names the section; 16 bytes hold the longest 32-bit value, 11
        // characters with its sign, and the NUL.
        char section[16];
        wsprintf(section, "%ld", static_cast<long>(entry_->id));
        runStringBoxDialog(handles.window, sessionOfChoice(port_) - 1,
                           &entry_->portSettings.stringBox, section, 1);
        return 0;
      }
      default:
        if (filled_ == 1) noteChange(LOWORD(id), code);
        return VQLModalDialog::onCommand(wParam, id, code, control);
    }
  }

 private:
  // The list rows and the settings they show.
  struct ListRow {
    int id;
    // Points into the entry's portSettings, so store() can write the chosen row number without
    // knowing which setting it is.
    int32_t* value;
    PortKey key;
    bool chosen = false;  // a row was chosen since the fill
  };

  void fill() {
    PortSettings& p = entry_->portSettings;
    for (int i = 0; i < kBaudRates; ++i) addTextItem(kBaud, IDS_BAUDRATE + static_cast<UINT>(i));
    sendItemMessage(kBaud, CB_LIMITTEXT, kBaudTextBytes - 1, 0);
    limitNumberField(handles.window, kSendDelayField);
    limitNumberField(handles.window, kFixedLineField);
    sendItemMessage(kTelnetPort, EM_LIMITTEXT, kTelnetPortBytes - 1, 0);
    setItemInt(kBaud, static_cast<UINT>(p.Baudrate), TRUE);
    // The buttons' ids must run in the order of the values, since the id is the first one plus the
    // value: parity 2 checks kParityFirst + 2. A value above 4 shows the first button.
    const int parity = p.Parity <= 4 ? p.Parity : 0;
    checkRadioButton(kParityFirst, kParityLast, kParityFirst + parity);
    checkRadioButton(kByte7, kByte8, p.ByteSize == 7 ? kByte7 : kByte8);
    const int stop = p.StopBits <= 2 ? p.StopBits : 0;
    checkRadioButton(kStopFirst, kStopLast, kStopFirst + stop);
    // Any bit of a group checks its box, so Flow 0x02 shows kFlowHard as checked although its mask
    // is 0x06.
    for (const FlowGroup& group : kFlowGroups)
      checkButton(group.id, (p.Flow & group.bits) != 0 ? BST_CHECKED : BST_UNCHECKED);
    checkButton(kSiso, p.SISO != 0 ? BST_CHECKED : BST_UNCHECKED);
    checkButton(kEcho, p.LocalEcho != 0 ? BST_CHECKED : BST_UNCHECKED);
    checkButton(kBplus, p.BplusAuto != 0 ? BST_CHECKED : BST_UNCHECKED);
    checkButton(kZmodem, p.ZmodemAuto != 0 ? BST_CHECKED : BST_UNCHECKED);
    setItemInt(kSendDelay, static_cast<UINT>(p.SendDelay), FALSE);

    // Rows are added in number order from 0, so the row number is the code's number and can be
    // stored directly. The same holds for the terminal types below.
    const int codes = GetCodeMax();
    for (int i = 0; i < codes; ++i) {
      char name[32] = "";
      GetCodeName(name, i);
      addItem(kDbcs, name);
    }
    const int escapes = GetEscapeMax();
    for (int i = 0; i < escapes; ++i) {
      char name[ESCAPE_NAME_SIZE] = "";
      GetEscapeName(name, i);
      addItem(kEscape, name);
    }
    for (int i = 0; i < kModemInits; ++i) addItem(kInitialize, Settings.Modems.Init[i]);
    for (int list : {kSendCr, kSendLf, kRecvCr, kRecvLf})
      for (int i = 0; i < kLineEnds; ++i) addTextItem(list, IDS_LINE_END + static_cast<UINT>(i));
    for (int i = 0; i < kReceiveProtocols; ++i)
      addTextItem(kDownload, IDS_PROTOCOL + static_cast<UINT>(i));
    for (int i = 0; i < kSendProtocols; ++i)
      addTextItem(kUpload, IDS_PROTOCOL + static_cast<UINT>(i));
    addTextItem(kTelMoney, IDS_NO_CHARGE);
    for (int i = 0; i < chargeTableCount && i < kChargeTableMax; ++i) {
      char name[kChargeNameBytes + 1] = "";
      // The buffer is one byte longer than the name field, so a name that fills the field is
      // copied whole and still gets its NUL.
      lstrcpyn(name, chargeTables[i].Name, sizeof name);
      addItem(kTelMoney, name);
    }

    lists_ = {{{kDbcs, &p.DBCS, PORT_KEY_DBCS},
               {kEscape, &p.Escape, PORT_KEY_ESCAPE},
               {kInitialize, &p.Initialize, PORT_KEY_INITIALIZE},
               {kSendCr, &p.SendCR, PORT_KEY_SENDCR},
               {kSendLf, &p.SendLF, PORT_KEY_SENDLF},
               {kRecvCr, &p.RecvCR, PORT_KEY_RECVCR},
               {kRecvLf, &p.RecvLF, PORT_KEY_RECVLF},
               {kDownload, &p.Download, PORT_KEY_DOWNLOAD},
               {kUpload, &p.Upload, PORT_KEY_UPLOAD}}};
    // A stored value without a row shows the first one ("none" for the
    // protocols) and is kept unless a row is chosen.
    for (ListRow& row : lists_) {
      // The count is asked of the control, so this loop has to come after the lists are filled;
      // before that each value would look out of range.
      const int count = static_cast<int>(sendItemMessage(row.id, CB_GETCOUNT, 0, 0));
      select(row.id, *row.value >= 0 && *row.value < count ? *row.value : 0);
    }
    const int charges = static_cast<int>(sendItemMessage(kTelMoney, CB_GETCOUNT, 0, 0));
    // The first row is "no charge", stored as -1, so charge table k stands in row k + 1.
    select(kTelMoney, p.TelMoney + 1 >= 0 && p.TelMoney + 1 < charges ? p.TelMoney + 1 : 0);

    setItemText(kTelnetPort, p.telnetPort);
    setItemInt(kFixedLine, static_cast<UINT>(entry_->FixedLine), FALSE);
    const bool network = isNetworkChoice(port_);
    ShowWindow(getItem(kTelnetLabel), network ? SW_SHOW : SW_HIDE);
    // The telnet port can be used only when the choice resolves to a network port; store() checks
    // it under the same condition.
    showItem(kTelnetPort, network);
  }

  void setFlag(PortKey key) const { *changeMask_ |= portKeyFlag(key); }

  // Turns a control's notice into the mark of the key it edits. The notice code is tested before
  // the id, because each kind of control reports a change with its own code. A new setting needs a
  // line here, or a row in lists_, for its change to be marked.
  void noteChange(int id, UINT code) {
    if (code == BN_CLICKED) {
      if (id >= kParityFirst && id <= kParityLast) setFlag(PORT_KEY_PARITY);
      if (id == kByte7 || id == kByte8) setFlag(PORT_KEY_BYTESIZE);
      if (id >= kStopFirst && id <= kStopLast) setFlag(PORT_KEY_STOPBITS);
      if (id == kFlowXon || id == kFlowHard || id == kFlowDtr) setFlag(PORT_KEY_FLOW);
      if (id == kSiso) setFlag(PORT_KEY_SISO);
      if (id == kEcho) setFlag(PORT_KEY_LOCALECHO);
      if (id == kBplus) setFlag(PORT_KEY_BPLUSAUTO);
      if (id == kZmodem) setFlag(PORT_KEY_ZMODEMAUTO);
      return;
    }
    if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) {
      // A baud rate typed into the field counts as a change as well as one
      // chosen from its list: either reaches the file.
      if (id == kBaud) setFlag(PORT_KEY_BAUDRATE);
      if (code != CBN_SELCHANGE) return;
      if (id == kTelMoney) {
        setFlag(PORT_KEY_TELMONEY);
        // Charges are kept out of lists_ because their row number is one more than the stored
        // value, so they carry their own flag for a chosen row.
        telMoneyChosen_ = true;
      }
      for (ListRow& row : lists_) {
        if (row.id != id) continue;
        setFlag(row.key);
        row.chosen = true;
      }
      return;
    }
    // The fixed line count gets no mark here: it is a field of the entry itself and not of
    // portSettings.
    if (code == EN_CHANGE) {
      if (id == kSendDelay) setFlag(PORT_KEY_SENDDELAY);
      if (id == kTelnetPort) setFlag(PORT_KEY_TELNETPORT);
    }
  }

  bool checked(int id) const { return isButtonChecked(id) == BST_CHECKED; }

  bool store() {
    // Every field is read only after the baud rate passed, so a refused
    // value changes nothing a Cancel would have to undo.
    char baudText[kBaudTextBytes] = "";
    readField(kBaud, baudText, sizeof baudText);
    BOOL number = FALSE;
    const UINT baud = getItemInt(kBaud, &number, FALSE);
    // "9600" passes; an empty field, "0" and text that is no number are refused. The upper limit
    // is the largest value the signed 32-bit Baudrate can hold.
    if (number == FALSE || baud == 0 || baud > 0x7FFFFFFF || baudText[0] == '\0') {
      showErrorBox(IDS_BAD_BAUDRATE);
      return false;
    }
    int64_t sendDelay = 0;
    int64_t fixedLine = 0;
    // The checks stop at the first field refused, and they all come before the first write to the
    // entry. The service is checked only for a network port, as its field is hidden otherwise.
    if (!readNumberField(handles.window, kSendDelayField, &sendDelay) ||
        !readNumberField(handles.window, kFixedLineField, &fixedLine) ||
        (isNetworkChoice(port_) && !readServiceField(handles.window, kTelnetPort)))
      return false;
    PortSettings& p = entry_->portSettings;
    p.SendDelay = static_cast<int32_t>(sendDelay);
    p.Baudrate = static_cast<int32_t>(baud);
    // The bits of a group whose box was left as filled stay as they were.
    int32_t flow = p.Flow & ~0x1F;
    for (const FlowGroup& group : kFlowGroups) {
      // A box is compared with how fill() showed it. With Flow 0x02 and kFlowHard left checked,
      // 0x02 is kept and not widened to 0x06; unchecking it gives 0. From Flow 0, checking it
      // gives 0x06.
      const bool was = (p.Flow & group.bits) != 0;
      if (checked(group.id) == was) {
        flow |= p.Flow & group.bits;
      } else if (checked(group.id)) {
        flow |= group.bits;
      }
    }
    p.Flow = flow;
    p.BplusAuto = checked(kBplus) ? 1 : 0;
    p.ZmodemAuto = checked(kZmodem) ? 1 : 0;
    p.LocalEcho = checked(kEcho) ? 1 : 0;
    p.SISO = checked(kSiso) ? 1 : 0;
    // The reverse of fill(): the checked button's distance from the first is the value. If no
    // button of the group is checked, the old value stays.
    for (int i = 0; i <= kParityLast - kParityFirst; ++i)
      if (checked(kParityFirst + i)) p.Parity = static_cast<uint8_t>(i);
    if (checked(kByte7)) p.ByteSize = 7;
    if (checked(kByte8)) p.ByteSize = 8;
    for (int i = 0; i <= kStopLast - kStopFirst; ++i)
      if (checked(kStopFirst + i)) p.StopBits = static_cast<uint8_t>(i);
    for (const ListRow& row : lists_) {
      const int now = selection(row.id);
      // Both tests are needed: `chosen` protects a stored value that has no row, and the sign test
      // keeps -1 out of the settings.
      if (now >= 0 && row.chosen) *row.value = now;
    }
    const int charge = selection(kTelMoney);
    // Row 0 goes back to -1 and row 3 to table 2. Without a choice, a stored number with no table
    // is kept.
    if (charge >= 0 && telMoneyChosen_) p.TelMoney = charge - 1;
    // Read for serial ports too: the hidden field still holds the text fill() put there, so the
    // stored telnet port survives.
    readField(kTelnetPort, p.telnetPort, kTelnetPortBytes);
    entry_->FixedLine = static_cast<int32_t>(fixedLine);
    return true;
  }

  NetEntry* entry_;
  int port_;
  ChangeMask* changeMask_;
  // The mask as it was when the dialog was made, for Cancel.
  ChangeMask found_;
  int filled_ = 0;
  std::array<ListRow, 9> lists_{};
  bool telMoneyChosen_ = false;
};

}  // namespace

// The mask is cleared here, so afterwards it holds only marks from this run, including those of
// line dialogs opened from it. iconText must be a writable buffer of at least 14 bytes, because OK
// writes the edited text into it.
int runNetEntryDialog(HWND owner, NetEntry* entry, LPSTR iconText, ChangeMask* mask) {
  if (entry == nullptr || iconText == nullptr || mask == nullptr) return 0;
  *mask = 0;
  return runEntryDialog(new (std::nothrow) NetEntryDialog(entry, iconText, mask), IDD_NET_ENTRY,
                        owner);
}

// Unlike the entry dialog this does not clear the mask, so several visits to the line settings add
// up their marks. A negative port, passed when no row is selected, is treated as the default port.
int runEntryPortDialog(HWND owner, NetEntry* entry, LPCSTR, int port, ChangeMask* mask) {
  if (entry == nullptr || mask == nullptr) return 0;
  if (port < 0) port = 0;
  return runEntryDialog(new (std::nothrow) EntryPortDialog(entry, port, mask), IDD_ENTRY_PORT,
                        owner);
}

// The entry's own Icon field serves as the icon buffer, so that text is edited in place. A null
// entry must be caught here, before its field is used; a null mask is refused by the call below.
int openEntryDialogs(HWND owner, NetEntry* entry, ChangeMask* mask) {
  if (entry == nullptr) return 0;
  return runNetEntryDialog(owner, entry, entry->Icon, mask);
}
