// The routine of each opcode, indexed by opcode number.
#include "engine_table.h"

namespace {

// The position in the list is the opcode number, so an entry put in or taken out moves every later
// instruction to another routine. A surplus entry does not compile, but a missing one leaves a
// null pointer at the end. Variants share a routine that tells them apart by opcode_: opTransfer
// serves 45 to 49, for example. Several routines compare opcode_ with plain numbers, so
// renumbering means changing those tests and switches too, not just this list.
constexpr std::array<MacroEngineWindow::Routine, kMacroOpcodeCount> kRoutines{{
    &MacroEngineWindow::opEnd,            // 0 END
    &MacroEngineWindow::opSend,           // 1 SEND_S
    &MacroEngineWindow::opSend,           // 2 SEND_L
    &MacroEngineWindow::opWait,           // 3 WAIT_S
    &MacroEngineWindow::opWait,           // 4 WAIT_L
    &MacroEngineWindow::opGoto,           // 5 GOTO
    &MacroEngineWindow::opGosub,          // 6 GOSUB
    &MacroEngineWindow::opReturn,         // 7 RETURN
    &MacroEngineWindow::opBranch,         // 8 BRANCH
    &MacroEngineWindow::opBranch,         // 9 BRANCH2
    &MacroEngineWindow::opSet,            // 10 SET_SL
    &MacroEngineWindow::opSet,            // 11 SET_SS
    &MacroEngineWindow::opCompareText,    // 12 EQ_SL
    &MacroEngineWindow::opCompareText,    // 13 NE_SL
    &MacroEngineWindow::opCompareText,    // 14 EQ_SS
    &MacroEngineWindow::opCompareText,    // 15 NE_SS
    &MacroEngineWindow::opShow,           // 16 SHOW_S
    &MacroEngineWindow::opShow,           // 17 SHOW_L
    &MacroEngineWindow::opWaitList,       // 18 WAIT_LIST
    &MacroEngineWindow::opAppend,         // 19 APPEND_SL
    &MacroEngineWindow::opAppend,         // 20 APPEND_SS
    &MacroEngineWindow::opOpenRead,       // 21 OPEN_READ_S
    &MacroEngineWindow::opOpenRead,       // 22 OPEN_READ_L
    &MacroEngineWindow::opReadLine,       // 23 READ_LINE
    &MacroEngineWindow::opNoFile,         // 24 NO_FILE_S
    &MacroEngineWindow::opNoFile,         // 25 NO_FILE_L
    &MacroEngineWindow::opWaitByte,       // 26 WAIT_BYTE
    &MacroEngineWindow::opCreate,         // 27 CREATE_S
    &MacroEngineWindow::opCreate,         // 28 CREATE_L
    &MacroEngineWindow::opWriteLine,      // 29 WRITE_LINE_S
    &MacroEngineWindow::opWriteLine,      // 30 WRITE_LINE_L
    &MacroEngineWindow::opShell,          // 31 SHELL_S
    &MacroEngineWindow::opShell,          // 32 SHELL_L
    &MacroEngineWindow::opChain,          // 33 CHAIN_S
    &MacroEngineWindow::opChain,          // 34 CHAIN_L
    &MacroEngineWindow::opToken,          // 35 TOKEN
    &MacroEngineWindow::opDropFirst,      // 36 DROP_FIRST
    &MacroEngineWindow::opRecvLine,       // 37 RECV_LINE
    &MacroEngineWindow::opDate,           // 38 DATE
    &MacroEngineWindow::opTime,           // 39 TIME
    &MacroEngineWindow::opLogStart,       // 40 LOG_START_S
    &MacroEngineWindow::opLogStart,       // 41 LOG_START_L
    &MacroEngineWindow::opSimpleCommand,  // 42 LOG_STOP
    &MacroEngineWindow::opSimpleCommand,  // 43 DISPLAY_OFF
    &MacroEngineWindow::opSimpleCommand,  // 44 DISPLAY_ON
    &MacroEngineWindow::opTransfer,       // 45 DOWNLOAD_S
    &MacroEngineWindow::opTransfer,       // 46 DOWNLOAD_L
    &MacroEngineWindow::opTransfer,       // 47 UPLOAD_S
    &MacroEngineWindow::opTransfer,       // 48 UPLOAD_L
    &MacroEngineWindow::opTransfer,       // 49 DOWNLOAD
    &MacroEngineWindow::opFind,           // 50 FIND_FIRST
    &MacroEngineWindow::opFind,           // 51 FIND_NEXT
    &MacroEngineWindow::opBackup,         // 52 BACKUP_S
    &MacroEngineWindow::opBackup,         // 53 BACKUP_L
    &MacroEngineWindow::opNop,            // 54 NOP
    &MacroEngineWindow::opSimpleCommand,  // 55 DISPLAY_ON2
    &MacroEngineWindow::opQuit,           // 56 QUIT
    &MacroEngineWindow::opNot,            // 57 NOT
    &MacroEngineWindow::opLength,         // 58 LEN_LE
    &MacroEngineWindow::opLength,         // 59 LEN_LT
    &MacroEngineWindow::opLength,         // 60 LEN_GE
    &MacroEngineWindow::opLength,         // 61 LEN_GT
    &MacroEngineWindow::opLength,         // 62 LEN_EQ
    &MacroEngineWindow::opLength,         // 63 LEN_NE
    &MacroEngineWindow::opHas,            // 64 HAS_SL
    &MacroEngineWindow::opHas,            // 65 HAS_SS
    &MacroEngineWindow::opTextRequest,    // 66 LOG_NAME
    &MacroEngineWindow::opDelete,         // 67 DELETE_S
    &MacroEngineWindow::opDelete,         // 68 DELETE_L
    &MacroEngineWindow::opKeyState,       // 69 SHIFT
    &MacroEngineWindow::opKeyState,       // 70 CTRL
    &MacroEngineWindow::opKeyState,       // 71 ALT
    &MacroEngineWindow::opPushLine,       // 72 PUSH_LINE_S
    &MacroEngineWindow::opPushLine,       // 73 PUSH_LINE_L
    &MacroEngineWindow::opTextRequest,    // 74 RECENT_NAME
    &MacroEngineWindow::opLogDir,         // 75 LOG_DIR
    &MacroEngineWindow::opTextRequest,    // 76 ENTRY_NAME
    &MacroEngineWindow::opTextRequest,    // 77 USER_ID
    &MacroEngineWindow::opPassword,       // 78 PASSWORD
    &MacroEngineWindow::opFalse,          // 79 FALSE
    &MacroEngineWindow::opSetNumber,      // 80 SET_NUM
    &MacroEngineWindow::opArithmetic,     // 81 ADD_SS
    &MacroEngineWindow::opArithmetic,     // 82 ADD_SW
    &MacroEngineWindow::opArithmetic,     // 83 SUB_SS
    &MacroEngineWindow::opArithmetic,     // 84 SUB_SW
    &MacroEngineWindow::opCompareNumber,  // 85 LE
    &MacroEngineWindow::opCompareNumber,  // 86 LT
    &MacroEngineWindow::opCompareNumber,  // 87 GE
    &MacroEngineWindow::opCompareNumber,  // 88 GT
    &MacroEngineWindow::opCompareNumber,  // 89 EQ
    &MacroEngineWindow::opCompareNumber,  // 90 NE
    &MacroEngineWindow::opDropLast,       // 91 DROP_LAST
    &MacroEngineWindow::opConnect,        // 92 CONNECT_S
    &MacroEngineWindow::opConnect,        // 93 CONNECT_L
    &MacroEngineWindow::opSwitch,         // 94 SWITCH
    &MacroEngineWindow::opCase,           // 95 UPPER
    &MacroEngineWindow::opCase,           // 96 LOWER
    &MacroEngineWindow::opTruth,          // 97 TRUTH
    &MacroEngineWindow::opLeft,           // 98 LEFT
    &MacroEngineWindow::opMatchAt,        // 99 MATCH_AT
    &MacroEngineWindow::opSendFile,       // 100 SEND_FILE_S
    &MacroEngineWindow::opSendFile,       // 101 SEND_FILE_L
    &MacroEngineWindow::opNop,            // 102 BREAKPOINT
    &MacroEngineWindow::opGoto,           // 103 JUMP
    &MacroEngineWindow::opSimpleCommand,  // 104 BACKLOG_SHOW
    &MacroEngineWindow::opSimpleCommand,  // 105 BACKLOG_HIDE
    &MacroEngineWindow::opSimpleCommand,  // 106 EDITOR
    &MacroEngineWindow::opSimpleCommand,  // 107 EDITOR_CLOSE
    &MacroEngineWindow::opOpenAppend,     // 108 OPEN_APPEND_S
    &MacroEngineWindow::opOpenAppend,     // 109 OPEN_APPEND_L
    &MacroEngineWindow::opSimpleCommand,  // 110 BACKLOG_RECORD_ON
    &MacroEngineWindow::opSimpleCommand,  // 111 BACKLOG_RECORD_OFF
    &MacroEngineWindow::opLengthOf,       // 112 LENGTH_SS
    &MacroEngineWindow::opLengthOf,       // 113 LENGTH_SL
    &MacroEngineWindow::opResultText,     // 114 RESULT_TEXT
    &MacroEngineWindow::opGetenv,         // 115 GETENV_SS
    &MacroEngineWindow::opGetenv,         // 116 GETENV_SL
    &MacroEngineWindow::opRecvLine,       // 117 RECV_LINE_N
    &MacroEngineWindow::opQuery,          // 118 CARRIER
    &MacroEngineWindow::opSimpleCommand,  // 119 HANG_UP
    &MacroEngineWindow::opStore,          // 120 STORE16
    &MacroEngineWindow::opStore,          // 121 STORE8
    &MacroEngineWindow::opSimpleCommand,  // 122 SCRIPTS_RESUME
    &MacroEngineWindow::opSimpleCommand,  // 123 SCRIPTS_SUSPEND
    &MacroEngineWindow::opExec,           // 124 EXEC_S
    &MacroEngineWindow::opExec,           // 125 EXEC_L
    &MacroEngineWindow::opLoad,           // 126 LOAD32
    &MacroEngineWindow::opLoad,           // 127 LOAD16
    &MacroEngineWindow::opLoad,           // 128 LOAD8
    &MacroEngineWindow::opTextRequest,    // 129 LAST_ACCESS
    &MacroEngineWindow::opKeyPoll,        // 130 KEY_POLL
    &MacroEngineWindow::opVersion,        // 131 VERSION
    &MacroEngineWindow::opIsWide,         // 132 IS_WIDE
    &MacroEngineWindow::opLogWrite,       // 133 LOG_WRITE_S
    &MacroEngineWindow::opLogWrite,       // 134 LOG_WRITE_L
    &MacroEngineWindow::opSimpleCommand,  // 135 SEND_BREAK
    &MacroEngineWindow::opKeyState,       // 136 CAPS_LOCK
    &MacroEngineWindow::opQuery,          // 137 DSR
    &MacroEngineWindow::opCall,           // 138 CALL
    &MacroEngineWindow::opInput,          // 139 INPUT
    &MacroEngineWindow::opReadPos,        // 140 READ_POS
    &MacroEngineWindow::opReadSeek,       // 141 READ_SEEK
    &MacroEngineWindow::opLineMode,       // 142 LINE_MODE
    &MacroEngineWindow::opSetResult,      // 143 SET_RESULT
    &MacroEngineWindow::opLevel,          // 144 LEVEL
    &MacroEngineWindow::opRename,         // 145 RENAME
    &MacroEngineWindow::opCompareNumber,  // 146 ULE
    &MacroEngineWindow::opCompareNumber,  // 147 ULT
    &MacroEngineWindow::opCompareNumber,  // 148 UGE
    &MacroEngineWindow::opCompareNumber,  // 149 UGT
    &MacroEngineWindow::opLineFormat,     // 150 LINE_FORMAT
    &MacroEngineWindow::opDir,            // 151 DIR
    &MacroEngineWindow::opChdir,          // 152 CHDIR
    &MacroEngineWindow::opNop,            // 153 NOP2
    &MacroEngineWindow::opSimpleCommand,  // 154 CLEAR_RECENT
    &MacroEngineWindow::opWritePos,       // 155 WRITE_POS
    &MacroEngineWindow::opWriteSeek,      // 156 WRITE_SEEK
}};

}  // namespace

#ifdef QOR_MACRO_FUZZ
// The fuzz build's table: the instructions that touch files, programs,
// folders, the keyboard or dialogs only step over their operands.
namespace {
// These are opcode numbers, used as indexes into kRoutines, so they have to follow any renumbering
// there. An opcode not listed keeps its real routine in the fuzz build, so a new instruction that
// reaches outside the program has to be added by hand.
constexpr uint8_t kOutside[] = {21,  22,  23,  27,  28,  29,  30,  31,  32,  50,
                                51,  52,  53,  67,  68,  69,  70,  71,  108, 109,
                                124, 125, 130, 136, 139, 145, 152, 155, 156};
// Starts from a copy of kRoutines, so both builds agree on every opcode outside kOutside and a
// change to the main list carries over by itself.
std::array<MacroEngineWindow::Routine, kMacroOpcodeCount> fuzzRoutines() {
  std::array<MacroEngineWindow::Routine, kMacroOpcodeCount> table = kRoutines;
  // One routine can stand in for all of them because opSkipOperands looks up the operand layout by
  // opcode_ instead of knowing a particular instruction.
  for (uint8_t op : kOutside) table[op] = &MacroEngineWindow::opSkipOperands;
  return table;
}
}  // namespace
// Has the same signature as the version for the normal build below, so callers need not know which
// table they get.
const std::array<MacroEngineWindow::Routine, kMacroOpcodeCount>& macroRoutines() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid and later calls cost no copy.
  static const auto table = fuzzRoutines();
  return table;
}
#else
// In the normal build the constant table is handed out directly, with nothing to build at run
// time.
const std::array<MacroEngineWindow::Routine, kMacroOpcodeCount>& macroRoutines() {
  return kRoutines;
}
#endif

// The step by which the string instructions walk a text. The caller must make sure that at lies
// inside the text, since text[at] is read without a test. The answer is 1 or 2 and never 0, so a
// loop that adds it always moves forward.
std::size_t macroCharLength(std::string_view text, std::size_t at) {
  // Made unsigned first, because char may be signed and bytes from 0x80 up would otherwise be
  // negative.
  const auto c = uint8_t(text[at]);
  const bool lead = QorIsLeadByte(c);
  // A lead byte counts as a pair only if a second byte other than NUL follows. At the end of the
  // text it counts as 1, which keeps a walking index from passing size(): with 3 bytes and a lead
  // byte at 2, the next index is 3 and not 4. Callers rely on this when they pass the index to
  // substr, which throws beyond the end.
  return lead && at + 1 < text.size() && text[at + 1] != '\0' ? 2 : 1;
}

// Tells routines that serve two forms of an instruction whether their text stands inline in the
// code or in a slot. Only the last operand letter decides, so it fits instructions whose text
// comes last, such as SET_SL, where the target slot comes first. Routines ask it just before they
// fetch that text; a wrong answer would read the wrong number of bytes and leave pc_ inside an
// operand.
bool macroInlineVariant(uint8_t opcode) {
  const MacroOpcode* row = macroOpcode(opcode);
  // The order of the tests matters: the row may be null, and back() may not be called on an empty
  // operand list. In both cases the answer is false, which means a slot.
  return row != nullptr && !row->operands.empty() && row->operands.back() == 'L';
}

// Moves pc_ past the operands just as the real routine would, so the next instruction is read from
// its proper start. No slot is written and result_ keeps its value, so a branch that follows acts
// on the result of an earlier instruction. opcode_ must have a row in the opcode list, because the
// row is used without a test.
void MacroEngineWindow::opSkipOperands() {
  const MacroOpcode* row = macroOpcode(opcode_);
  // Holds the slot or byte operand read most recently, which a later operand may need as its flags
  // or its count. Words and texts leave it alone, but another slot or byte in between replaces it.
  uint8_t last = 0;
  for (char kind : row->operands) {
    switch (OperandKind(kind)) {
      case OperandKind::Slot:
      case OperandKind::Byte:
        // A slot number is one byte in the code, so both kinds are stepped over alike, and the
        // slot itself is not looked at.
        last = fetchByte();
        break;
      case OperandKind::Text:
        // The text is fetched only for its effect on pc_; its length is not known beforehand, so
        // it cannot be skipped by a fixed step.
        fetchText();
        break;
      case OperandKind::TextOrSlot:
        // Bit 0 set means an inline text, clear means a slot number of one byte. The other bits
        // are ignored, so 3 selects a text and 2 a slot.
        if ((last & 1) != 0) {
          fetchText();
        } else {
          fetchByte();
        }
        break;
      case OperandKind::Arguments:
        // Here last is the argument count, and 0 skips nothing. Each argument has the form opCall
        // reads: a tag byte, then a slot number if the tag is not 0, else an inline text. Two slot
        // arguments thus take 4 bytes. The loop must not write to last, which is its own limit.
        for (unsigned i = 0; i < last; ++i) {
          if (fetchByte() != 0) {
            fetchByte();
          } else {
            fetchText();
          }
        }
        break;
      default:
        // Any operand letter without a case above is taken as a word of 2 bytes. A new operand
        // kind of another size needs its own case here, or every instruction after it would be
        // read from the wrong place.
        fetchWord();
        break;
    }
  }
}
