// The port dialog: the line settings of the serial ports one by one and of
// the network sessions as one item.  A record stored here (on OK or when
// the user switches to another port) is flagged for the save at exit and
// for its session's window to apply it again.
#include <climits>
#include <cstring>
#include <iterator>
#include <new>

#include "codeconv.h"
#include "escape.h"
#include "resource_ids.h"
#include "settings/number_field.h"
#include "settings/settings_dialogs.h"
#include "settings_dialog.h"
#include "shell/error_box.h"
#include "shell/port_settings.h"
#include "shell/resource.h"
#include "shell/routing.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/services.h"

namespace {

constexpr UINT kBaudRateFirst = IDS_BAUDRATE;
// First of five consecutive string ids that fill all four line-end lists. A line-end setting is
// stored as its row, so the order of these texts is part of the stored format.
constexpr UINT kLineEndFirst = IDS_LINE_END;
constexpr int kBaudRates = 13;
constexpr int kLineEnds = 5;
constexpr int kDownloadRows = 18;  // none and the 17 receiving protocols
constexpr int kUploadRows = 14;    // none and the 13 a send can use
constexpr int kBaudTextBytes = 128;
constexpr int kPortItemBytes = 60;
constexpr int kCodeNameBytes = 31;
// Exclusive: the two buffer fields accept at most kBufferLimit - 1, that is 32767.
constexpr UINT kBufferLimit = 32768;
// The bits of PortSettings::Flow that each flow check box stands for. A box is shown checked when
// any bit of its mask is set, and storing a checked box sets the whole mask.
constexpr int kFlowGroups[] = {0x01, 0x06, 0x18};

constexpr int kRefusalBytes = 128;

enum : int {
  kPortList = IDC_PORT_LIST,
  kStartupPort = IDC_PORT_OPEN_AT_START,
  kBaudrate = IDC_PORT_BAUD,
  kParityFirst = IDC_PORT_PARITY_FIRST,
  kParityChoices = IDC_PORT_PARITY_LAST - IDC_PORT_PARITY_FIRST + 1,
  kSevenBits = IDC_PORT_7_BITS,
  kEightBits = IDC_PORT_8_BITS,
  kStopBitsFirst = IDC_PORT_STOP_FIRST,
  kStopBitsChoices = IDC_PORT_STOP_LAST - IDC_PORT_STOP_FIRST + 1,
  kFlowFirst = IDC_PORT_FLOW_FIRST,
  kCarrier = IDC_PORT_CARRIER,
  kDtrOff = IDC_PORT_DTR_OFF,
  kRecvMax = IDC_PORT_RECV_BUFFER,
  kSendMax = IDC_PORT_SEND_BUFFER,
  kSendDelay = IDC_PORT_SEND_DELAY,
  kCode = IDC_PORT_KANJI_CODE,
  kShift = IDC_PORT_SISO,
  kEscape = IDC_PORT_TERMINAL,
  kModemInit = IDC_PORT_MODEM_INIT,
  kSendCr = IDC_PORT_SEND_CR,
  kSendLf = IDC_PORT_SEND_LF,
  kRecvCr = IDC_PORT_RECV_CR,
  kRecvLf = IDC_PORT_RECV_LF,
  kDownload = IDC_PORT_DOWNLOAD,
  kUpload = IDC_PORT_UPLOAD,
  kLocalEcho = IDC_PORT_LOCAL_ECHO,
  kBplusAuto = IDC_PORT_BPLUS_AUTO,
  kZmodemAuto = IDC_PORT_ZMODEM_AUTO,
  kTelnetPort = IDC_PORT_TELNET_PORT,
  kTelnetLabel = IDC_PORT_TELNET_LABEL,
  kStringBoxButton = IDC_PORT_STRING_BOX,
};
// The byte size is handled as 7 plus the button's position, so the two ids must be neighbours.
static_assert(IDC_PORT_8_BITS == IDC_PORT_7_BITS + 1);
// fillRecord() and storePort() reach the boxes as kFlowFirst + group, so each mask needs its own
// box, in the same order.
static_assert(IDC_PORT_FLOW_LAST - IDC_PORT_FLOW_FIRST + 1 == std::size(kFlowGroups));

// Kept outside the functions because fillRecord() limits the control by it and storePort() reads
// the control with it.
constexpr NumberField kSendDelayField{kSendDelay, 0, 65535};

// The lists whose row is the field's value, in the order they are filled.
struct ListField {
  int id;
  int32_t PortSettings::*field;
};
// shownRows_ runs parallel to this table. A list added here also needs its rows in fillListRows();
// with none, fillRecord() finds a count of 0 and selects nothing.
constexpr ListField kLists[] = {
    {kCode, &PortSettings::DBCS},
    {kEscape, &PortSettings::Escape},
    {kModemInit, &PortSettings::Initialize},
    {kSendCr, &PortSettings::SendCR},
    {kSendLf, &PortSettings::SendLF},
    {kRecvCr, &PortSettings::RecvCR},
    {kRecvLf, &PortSettings::RecvLF},
    {kDownload, &PortSettings::Download},
    {kUpload, &PortSettings::Upload},
};
constexpr int kListCount = sizeof kLists / sizeof kLists[0];

struct CheckField {
  int id;
  int32_t PortSettings::*field;
};
// Shown checked for any nonzero value and stored back as exactly 0 or 1.
constexpr CheckField kChecks[] = {
    {kCarrier, &PortSettings::CDTrue},      {kDtrOff, &PortSettings::endER},
    {kShift, &PortSettings::SISO},          {kLocalEcho, &PortSettings::LocalEcho},
    {kBplusAuto, &PortSettings::BplusAuto}, {kZmodemAuto, &PortSettings::ZmodemAuto},
};

// The network item stands for every network session: its index is the
// first network record's.
int itemCount() { return serialPortCount < kSessionCount ? serialPortCount + 1 : kSessionCount; }
// Maps a record index to its row in the port list; all network records share the last row. A
// negative index gives -1, which equals no row, so a start-up port of 0 marks no item as the
// start-up port.
int itemOf(int recordIndex) {
  if (recordIndex < 0) return -1;
  return recordIndex < serialPortCount ? recordIndex : itemCount() - 1;
}

// Shows one record at a time. fill() builds the port list once, while fillRecord() runs again for
// each port chosen. Both OK and a switch go through storePort(), so Cancel drops only what is
// still in the controls: ports stored by an earlier switch keep their new values.
class PortDialog : public SettingsDialog {
 public:
  explicit PortDialog(int recordIndex) : portIndex_(itemOf(recordIndex)) {
    helpKeyword = IDH_PORT_SETTINGS;
  }

 protected:
  void fill() override {
    fillPortList();
    fillRecord();
  }
  bool store() override { return storePort(); }
  // The port list's other notifications are also reported as handled, so they don't go on to the
  // base class.
  bool onOwnCommand(int id, UINT code) override {
    if (id == kPortList) {
      if (code == CBN_SELCHANGE) switchPort();
      return true;
    }
    if (id == kStringBoxButton) {
      editStringBox();
      return true;
    }
    return false;
  }

 private:
  bool networkItem() const { return portIndex_ >= serialPortCount; }
  LRESULT send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return sendItemMessage(id, message, wParam, lParam);
  }
  void addRow(int id, LPCSTR text) const {
    send(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  void addTextRows(int id, UINT firstText, int count) const {
    char text[kPortItemBytes] = "";
    for (int i = 0; i < count; ++i) {
      loadText(firstText + static_cast<UINT>(i), text, sizeof text);
      addRow(id, text);
    }
  }

  // The row number serves directly as record index: row 0 is port 1, and the network row comes
  // last, at serialPortCount. This needs a list that keeps the order in which rows are added.
  void fillPortList() const {
    send(kPortList, CB_RESETCONTENT);
    char format[kPortItemBytes] = "";
    char item[kPortItemBytes] = "";
    loadText(IDS_SERIAL_PORT_FORMAT, format, sizeof format);
    // Without this fallback an empty format would give every serial port a blank row.
    if (format[0] == '\0') lstrcpy(format, "COM%d");
    for (int port = 1; port <= serialPortCount && port <= kSessionCount; ++port) {
      wsprintf(item, format, port);
      addRow(kPortList, item);
    }
    if (serialPortCount < kSessionCount) {
      loadText(IDS_NETWORK_PORT, item, sizeof item);
      addRow(kPortList, item);
    }
    send(kPortList, CB_SETCURSEL, static_cast<WPARAM>(portIndex_));
  }

  // The rows of every list, refilled for each record.
  void fillListRows() const {
    // The old rows must go first. Otherwise each switch of port would append a second set, and the
    // row count that fillRecord() checks values against would be too large.
    for (const ListField& list : kLists) send(list.id, CB_RESETCONTENT);
    char name[ESCAPE_NAME_SIZE] = "";
    // Row i is code i, so the chosen row can be stored as it is; the terminal types below work the
    // same way.
    for (int i = 0; i < GetCodeMax(); ++i) {
      char code[kCodeNameBytes] = "";
      GetCodeName(code, i);
      addRow(kCode, code);
    }
    for (int i = 0; i < GetEscapeMax(); ++i) {
      name[0] = '\0';
      GetEscapeName(name, i);
      addRow(kEscape, name);
    }
    for (const char* text : Settings.Modems.Init) addRow(kModemInit, text);
    for (int id : {kSendCr, kSendLf, kRecvCr, kRecvLf}) addTextRows(id, kLineEndFirst, kLineEnds);
    // Both protocol lists start at the same text, so a row number names the same protocol in each.
    // The upload list just ends after its 14th row.
    addTextRows(kDownload, IDS_PROTOCOL, kDownloadRows);
    addTextRows(kUpload, IDS_PROTOCOL, kUploadRows);
    // The baud rate is not in kLists, because its value is the number in the text and not the row.
    // The list therefore needs a reset of its own, and its rows are only proposals.
    send(kBaudrate, CB_RESETCONTENT);
    addTextRows(kBaudrate, kBaudRateFirst, kBaudRates);
  }

  void fillRecord() {
    // For the network item this is the first network record, which stands for the others.
    const PortSettings& record = Settings.Port[portIndex_];
    fillListRows();
    send(kPortList, CB_SETCURSEL, static_cast<WPARAM>(portIndex_));
    // Startup.Port counts from 1. With 2 serial ports and a start-up port of 4, itemOf(3) is 2,
    // the network item, so the box is checked there although record 2 is not the start-up record
    // itself.
    checkButton(kStartupPort,
                itemOf(Settings.Startup.Port - 1) == portIndex_ ? BST_CHECKED : BST_UNCHECKED);
    for (const CheckField& check : kChecks)
      checkButton(check.id, record.*check.field != 0 ? BST_CHECKED : BST_UNCHECKED);
    for (int group = 0; group < 3; ++group)
      checkButton(kFlowFirst + group,
                  (record.Flow & kFlowGroups[group]) != 0 ? BST_CHECKED : BST_UNCHECKED);
    checkChoice(kParityFirst, kParityChoices, record.Parity);
    // 7 gives position 0 and 8 gives position 1. Any other size falls outside the group and leaves
    // both buttons unchecked.
    checkChoice(kSevenBits, 2, record.ByteSize - 7);
    checkChoice(kStopBitsFirst, kStopBitsChoices, record.StopBits);
    setItemInt(kRecvMax, static_cast<UINT>(record.RecvMax), FALSE);
    setItemInt(kSendMax, static_cast<UINT>(record.SendMax), FALSE);
    setItemInt(kSendDelay, static_cast<UINT>(record.SendDelay), FALSE);
    limitNumberField(handles.window, kSendDelayField);
    // Leaves room for the terminating zero in telnetPort.
    sendItemMessage(kTelnetPort, EM_LIMITTEXT, kTelnetPortBytes - 1, 0);
    char baud[kBaudTextBytes];
    wsprintf(baud, "%d", record.Baudrate);
    setItemText(kBaudrate, baud);
    for (int i = 0; i < kListCount; ++i) {
      const int value = record.*kLists[i].field;
      const int rows = static_cast<int>(send(kLists[i].id, CB_GETCOUNT));
      // A stored value without a row shows none (the upload list: its
      // "none") and stays as it is unless another row is chosen.
      int row = value >= 0 && value < rows ? value : -1;
      if (row < 0 && kLists[i].id == kUpload) row = 0;
      send(kLists[i].id, CB_SETCURSEL, static_cast<WPARAM>(row));
      // Remembered so that storePort() can tell a newly chosen row from one left alone.
      shownRows_[i] = row;
    }
    setItemText(kTelnetPort, record.telnetPort);
    // The row is hidden for a serial port but still filled above, so that storePort() reads the
    // record's own text back from it.
    const int show = networkItem() ? SW_SHOW : SW_HIDE;
    ShowWindow(getItem(kTelnetPort), show);
    ShowWindow(getItem(kTelnetLabel), show);
  }

  // Button first + position of a group checked, the others not; a
  // position outside the group checks none.
  void checkChoice(int first, int count, int position) const {
    for (int i = 0; i < count; ++i)
      checkButton(first + i, i == position ? BST_CHECKED : BST_UNCHECKED);
  }

  // The checked button of first..first+count-1 as its position, or -1.
  int checkedOf(int first, int count) const {
    // With several buttons checked the first one counts.
    for (int i = 0; i < count; ++i)
      if (isButtonChecked(first + i) == BST_CHECKED) return i;
    return -1;
  }

  // The controls into the record of portIndex_; false, with the reason
  // shown and nothing stored, when a value is refused.
  bool storePort() {
    char bufferRefusal[kRefusalBytes] = "";
    char baudRefusal[kRefusalBytes] = "";
    loadText(IDS_BUFFER_TOO_LARGE, bufferRefusal, sizeof bufferRefusal);
    loadText(IDS_BAD_BAUDRATE, baudRefusal, sizeof baudRefusal);
    // The order fixes the indices into numbers below: 0 receive buffer, 1 send buffer, 2 baud
    // rate, 3 send delay.
    const NumberField fields[] = {{kRecvMax, 0, kBufferLimit - 1, bufferRefusal},
                                  {kSendMax, 0, kBufferLimit - 1, bufferRefusal},
                                  {kBaudrate, 1, INT_MAX, baudRefusal},
                                  kSendDelayField};
    int64_t numbers[std::size(fields)] = {};
    // Both checks that can refuse come before the first write to the record, so a refusal leaves
    // the record, the start-up port and the flags as they were.
    if (!readNumberFields(handles.window, fields, static_cast<int>(std::size(fields)), numbers))
      return false;
    if (networkItem() && !readServiceField(handles.window, kTelnetPort)) return false;
    const auto recvMax = static_cast<int32_t>(numbers[0]);
    const auto sendMax = static_cast<int32_t>(numbers[1]);
    PortSettings& record = Settings.Port[portIndex_];
    record.Baudrate = static_cast<int32_t>(numbers[2]);
    record.SendDelay = static_cast<int32_t>(numbers[3]);
    // Written only when the start-up port belongs to another item. With 2 serial ports and a
    // start-up port of 4, the network item shows the box checked, and storing it keeps 4 instead
    // of moving it to 3.
    if (isButtonChecked(kStartupPort) == BST_CHECKED &&
        itemOf(Settings.Startup.Port - 1) != portIndex_)
      Settings.Startup.Port = portIndex_ + 1;
    for (const CheckField& check : kChecks)
      record.*check.field = isButtonChecked(check.id) == BST_CHECKED ? 1 : 0;
    record.RecvMax = recvMax;
    record.SendMax = sendMax;
    // Built up from nothing, so bits outside the three masks are dropped. The first and third
    // boxes checked give 0x01 | 0x18 = 0x19.
    record.Flow = 0;
    for (int group = 0; group < 3; ++group)
      if (isButtonChecked(kFlowFirst + group) == BST_CHECKED) record.Flow |= kFlowGroups[group];
    // A group with no button checked (a stored value outside) keeps it.
    if (const int parity = checkedOf(kParityFirst, kParityChoices); parity >= 0)
      record.Parity = static_cast<uint8_t>(parity);
    if (const int size = checkedOf(kSevenBits, 2); size >= 0)
      record.ByteSize = static_cast<uint8_t>(7 + size);
    if (const int stop = checkedOf(kStopBitsFirst, kStopBitsChoices); stop >= 0)
      record.StopBits = static_cast<uint8_t>(stop);
    for (int i = 0; i < kListCount; ++i) {
      const int row = static_cast<int>(send(kLists[i].id, CB_GETCURSEL));
      // A stored upload value of 15 has no row among the 14 and is shown as row 0. If the user
      // leaves it there, the row equals shownRows_ and 15 stays in the record.
      if (row >= 0 && row != shownRows_[i]) record.*kLists[i].field = row;
    }
    readRow(kTelnetPort, record.telnetPort, kTelnetPortBytes - 1);
    flag(portIndex_);
    if (networkItem()) {
      // Gives every later network record the values just stored. The assignment copies the whole
      // structure, so each session's own string box is set aside first and put back afterwards.
      for (int other = portIndex_ + 1; other < kSessionCount; ++other) {
        PortSettings& copy = Settings.Port[other];
        const StringBoxSet ownBox = copy.stringBox;
        copy = record;
        copy.stringBox = ownBox;
        flag(other);
      }
    }
    return true;
  }

  static void flag(int recordIndex) {
    portSettingsChanged[recordIndex] = 1;
    portApplyPending[recordIndex] = 1;
  }

  // A refused store keeps the dialog on its port, the list with it.
  void switchPort() {
    const int chosen = static_cast<int>(send(kPortList, CB_GETCURSEL));
    // Choosing the current port again does nothing, so edits not yet stored stay in the controls.
    // A negative result means no row is selected.
    if (chosen < 0 || chosen == portIndex_) return;
    // The list has already moved to the new row when this notification arrives, so a refusal has
    // to move it back.
    if (!storePort()) {
      send(kPortList, CB_SETCURSEL, static_cast<WPARAM>(portIndex_));
      return;
    }
    // Must come after storePort(), which writes to the record of portIndex_; changed earlier, the
    // old port's values would land in the new port's record.
    portIndex_ = chosen;
    fillRecord();
  }

  // The port's saved string box; the network item's goes to every network
  // session, in the same save (the store is written once, when the key
  // held over the box and its copies is closed).
  void editStringBox() const {
    StringBoxSet* saved = &Settings.SavedStringBox[portIndex_];
    if (!networkItem()) {
      runStringBoxDialog(handles.window, portIndex_, saved, nullptr, 0);
      return;
    }
    // Opened before the dialog and held until the copies are written, so that the dialog's own
    // write falls under it too.
    HKEY held = createSettingsKey("");
    const bool stored = runStringBoxDialog(handles.window, portIndex_, saved, nullptr, 0) == 1;
    if (stored) {
      for (int other = portIndex_ + 1; other < kSessionCount; ++other) {
        Settings.SavedStringBox[other] = *saved;
        regWriteStringBox(other, saved);
      }
    }
    // Closed on Cancel as well. A failed write is reported, but the sessions are still told to
    // reload, since the values in Settings have changed.
    if (held != nullptr && !closeWrittenKey(held)) showErrorBox(IDS_CANNOT_WRITE_FILE);
    if (!stored) return;
    // Sessions are numbered from 1 here, unlike the record indices. The message goes to every
    // session number, those of the serial ports included.
    for (int session = 1; session <= kSessionCount; ++session)
      sendToPortWindow(session, CMD_STRING_BOX_RELOAD, 0, 0);
  }

  // The current row of the port list and, at the same time, the index into Settings.Port and
  // Settings.SavedStringBox.
  int portIndex_;
  // The row fillRecord() selected in each list of kLists, or -1 for none.
  int shownRows_[kListCount] = {};
};

}  // namespace

int runPortDialog(HWND parent, int portIndex) {
  // Any network session's index is accepted and opens the network item. An index out of range
  // gives 0, the same result as Cancel.
  if (portIndex < 0 || portIndex >= kSessionCount) return 0;
  return runSettingsDialog(new (std::nothrow) PortDialog(portIndex), IDD_PORT_SETTINGS, parent);
}
