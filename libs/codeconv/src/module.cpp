// The library's entry point, record management and code names.
#include <cstring>

#include "codeconv.h"

namespace {

// Keeps the module handle, creates and resets conversion records, and answers how many codes there
// are and what they are called. LibMain saves the handle on attach; GetCodeName looks names up
// through it, or through QorThisModule() while none is saved. A record has to be zeroed before
// use, which AllocEncodeStruc, InitEncodeStruc and SetDBCSCode each do.
constexpr UINT kCodeNameBase = 500;
constexpr int kCodeNameMax = 30;  // characters, without the terminator

const StringResource kStrings[] = {
    {kCodeNameBase + kCodeAuto, "AUTO"},      {kCodeNameBase + kCodeOldJis, "OLD JIS"},
    {kCodeNameBase + kCodeNewJis, "NEW JIS"}, {kCodeNameBase + kCodeNecJis, "NEC JIS"},
    {kCodeNameBase + kCodeEuc, "EUC"},        {kCodeNameBase + kCodeShiftJis, "SHIFT JIS"},
};

HINSTANCE moduleHandle = nullptr;

HINSTANCE thisModule() { return moduleHandle != nullptr ? moduleHandle : QorThisModule(); }

}  // namespace

QOR_MODULE_STRINGS(kStrings)

BOOL WINAPI LibMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleHandle = module;
  if (reason == DLL_PROCESS_DETACH) moduleHandle = nullptr;
  return TRUE;
}

// The loader's attach hook on this platform.
QOR_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  return LibMain(module, reason, reserved);
}

CodeConvState* WINAPI AllocEncodeStruc() {
  HGLOBAL block = GlobalAlloc(GHND, sizeof(CodeConvState));
  if (block == nullptr) return nullptr;
  // The block stays locked while the caller has the record; freeing it takes GlobalHandle,
  // GlobalUnlock and GlobalFree, in that order.
  auto* state = static_cast<CodeConvState*>(GlobalLock(block));
  if (state == nullptr) GlobalFree(block);
  return state;
}

int WINAPI InitEncodeStruc(CodeConvState* state) {
  if (state != nullptr) std::memset(state, 0, sizeof(*state));
  return 0;
}

int WINAPI SetDBCSCode(CodeConvState* state, DWORD code, DWORD, DWORD rxCrMode, DWORD rxLfMode,
                       DWORD txCrMode, DWORD txLfMode) {
  if (state == nullptr) return 0;
  // Drops held bytes and shift state as well, so a call in mid-character loses that character.
  std::memset(state, 0, sizeof(*state));
  state->code = code;
  state->rxCrMode = rxCrMode;
  state->rxLfMode = rxLfMode;
  state->txCrMode = txCrMode;
  state->txLfMode = txLfMode;
  return 1;
}

int WINAPI GetCodeMax() { return kCodeCount; }

BOOL WINAPI GetCodeName(LPSTR buffer, int index) {
  if (buffer == nullptr) return FALSE;
  buffer[0] = '\0';
  // At most 65535 - 500 = 65035, which keeps the string number within 16 bits.
  if (index < 0 || index > 0xFFFF - static_cast<int>(kCodeNameBase)) return FALSE;
  // The buffer needs room for 31 bytes, as the size given here counts the terminator.
  const int copied =
      LoadString(thisModule(), kCodeNameBase + static_cast<UINT>(index), buffer, kCodeNameMax + 1);
  if (copied <= 0) {
    buffer[0] = '\0';
    return FALSE;
  }
  return TRUE;
}
