// Internal: the 21 keys of a port record common to its registry and INI
// forms, in their stored order.
#pragma once

#include <cstddef>

#include "shell/port_settings.h"

// The form decides both the type in the record and the stored text. Long, Int and Bool are int32_t
// members, Byte is a single BYTE and Text is a char array of kTelnetPortBytes. The registry code
// treats Long and Int alike; the INI readers parse them by different rules.
enum class PortForm { Long, Byte, Int, Bool, Text };

// One row ties a key's change flag to its stored names and its place in the record. The readers
// and writers loop over the rows and switch on the form.
struct PortField {
  PortKey key;
  const char* name;      // as written
  const char* readName;  // as read (the same value: names compare without case)
  PortForm form;
  // The member at this offset must have the type that the form stands for, since portField casts
  // without a check.
  size_t offset;
};

// The loops follow this order when they write. RecvMax, SendMax, XonLimits, XoffLimits, CDTrue and
// endER have no row, hence no flag in a change mask; the registry code handles them apart.
inline constexpr PortField kPortFields[] = {
    {PORT_KEY_BAUDRATE, "Baudrate", "Baudrate", PortForm::Long, offsetof(PortSettings, Baudrate)},
    {PORT_KEY_PARITY, "Parity", "Parity", PortForm::Byte, offsetof(PortSettings, Parity)},
    {PORT_KEY_BYTESIZE, "ByteSize", "ByteSize", PortForm::Byte, offsetof(PortSettings, ByteSize)},
    {PORT_KEY_STOPBITS, "StopBits", "StopBits", PortForm::Byte, offsetof(PortSettings, StopBits)},
    {PORT_KEY_FLOW, "Flow", "Flow", PortForm::Int, offsetof(PortSettings, Flow)},
    {PORT_KEY_DOWNLOAD, "Download", "Download", PortForm::Int, offsetof(PortSettings, Download)},
    {PORT_KEY_UPLOAD, "Upload", "Upload", PortForm::Int, offsetof(PortSettings, Upload)},
    {PORT_KEY_INITIALIZE, "Initialize", "Initialize", PortForm::Int,
     offsetof(PortSettings, Initialize)},
    {PORT_KEY_DBCS, "DBCS", "DBCS", PortForm::Int, offsetof(PortSettings, DBCS)},
    {PORT_KEY_SISO, "SISO", "SISO", PortForm::Bool, offsetof(PortSettings, SISO)},
    {PORT_KEY_ESCAPE, "Escape", "Escape", PortForm::Int, offsetof(PortSettings, Escape)},
    {PORT_KEY_TELMONEY, "TelMoney", "TelMoney", PortForm::Int, offsetof(PortSettings, TelMoney)},
    {PORT_KEY_SENDDELAY, "SendDelay", "SendDelay", PortForm::Int,
     offsetof(PortSettings, SendDelay)},
    {PORT_KEY_RECVCR, "RecvCR", "RecvCR", PortForm::Int, offsetof(PortSettings, RecvCR)},
    {PORT_KEY_RECVLF, "RecvLF", "RecvLF", PortForm::Int, offsetof(PortSettings, RecvLF)},
    {PORT_KEY_SENDCR, "SendCR", "SendCR", PortForm::Int, offsetof(PortSettings, SendCR)},
    {PORT_KEY_SENDLF, "SendLF", "SendLF", PortForm::Int, offsetof(PortSettings, SendLF)},
    {PORT_KEY_LOCALECHO, "LocalEcho", "LocalEcho", PortForm::Bool,
     offsetof(PortSettings, LocalEcho)},
    {PORT_KEY_BPLUSAUTO, "BplusAuto", "BPlusAuto", PortForm::Bool,
     offsetof(PortSettings, BplusAuto)},
    {PORT_KEY_ZMODEMAUTO, "ZmodemAuto", "ZmodemAuto", PortForm::Bool,
     offsetof(PortSettings, ZmodemAuto)},
    {PORT_KEY_TELNETPORT, "telnetPort", "telnetPort", PortForm::Text,
     offsetof(PortSettings, telnetPort)},
};
// Stops the build when the row count and the key count differ. It does not notice a key listed
// twice or a wrong offset.
static_assert(sizeof(kPortFields) / sizeof(kPortFields[0]) == PORT_KEY_COUNT);

// The caller picks T to suit field.form: int32_t on a Byte row would take in three neighbouring
// bytes.
template <typename T>
T* portField(PortSettings* record, const PortField& field) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(record) + field.offset);
}
// The overload for defaults and for records being written, which must stay unchanged.
template <typename T>
const T* portField(const PortSettings* record, const PortField& field) {
  return reinterpret_cast<const T*>(reinterpret_cast<const char*>(record) + field.offset);
}
