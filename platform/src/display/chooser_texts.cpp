// The texts of the choosers and of the message box, in Japanese and
// English; the user's locale picks one.
#include <cstdlib>
#include <cstring>
#include <string>

#include "chooser_dialog.h"

namespace qor::platform::choosers {
namespace {

// Picks the wording for the choosers and the message box from one table of Japanese and English
// pairs. The first call of text() reads the locale variables through japaneseLocale() and keeps
// the answer, so later calls use the same language. format() builds on text() and puts one
// argument, such as a file path, into the wording it gets back.
struct Pair {
  Text which;
  const char* japanese;
  const char* english;
};

constexpr Pair kTexts[] = {
    {Text::kOk, "OK", "OK"},
    {Text::kCancel, "キャンセル", "Cancel"},
    {Text::kYes, "はい(&Y)", "&Yes"},
    {Text::kNo, "いいえ(&N)", "&No"},
    {Text::kAbort, "中止(&A)", "&Abort"},
    {Text::kRetry, "再試行(&R)", "&Retry"},
    {Text::kIgnore, "無視(&I)", "&Ignore"},
    {Text::kErrorCaption, "エラー", "Error"},
    {Text::kOpenTitle, "ファイルを開く", "Open"},
    {Text::kSaveTitle, "名前を付けて保存", "Save As"},
    {Text::kFileName, "ファイル名(&N):", "File &name:"},
    {Text::kFolders, "フォルダ(&F):", "&Folders:"},
    {Text::kPathMissing, "%s\nパスが見つかりません。\nパス名が正しいか確認してください。",
     "%s\nPath not found.\nCheck that the path is correct."},
    {Text::kFileMissing, "%s\nファイルが見つかりません。\nファイル名が正しいか確認してください。",
     "%s\nFile not found.\nCheck that the file name is correct."},
    {Text::kReplace, "%s は既に存在します。\n上書きしますか?",
     "%s already exists.\nDo you want to replace it?"},
    {Text::kColourTitle, "色の設定", "Colour"},
    {Text::kBasicColours, "基本色(&B):", "&Basic colours:"},
    {Text::kCustomColours, "作成した色(&C):", "&Custom colours:"},
    {Text::kDefineCustom, "色の作成(&D) >>", "&Define custom colours >>"},
    {Text::kAddCustom, "色の追加(&A)", "&Add to custom colours"},
    {Text::kRed, "赤(&R):", "&Red:"},
    {Text::kGreen, "緑(&G):", "&Green:"},
    {Text::kBlue, "青(&U):", "Bl&ue:"},
    {Text::kFontTitle, "フォント", "Font"},
    {Text::kFontFace, "フォント名(&F):", "&Font:"},
    {Text::kFontSize, "サイズ(&S):", "&Size:"},
    {Text::kBold, "太字(&B)", "&Bold"},
    {Text::kItalic, "斜体(&I)", "&Italic"},
    {Text::kSample, "サンプル AaBbあア亜", "Sample AaBbあア亜"},
};

bool japaneseLocale() {
  // The first variable that is set and not empty decides alone, in the usual POSIX order: with
  // LC_ALL=en_US.UTF-8 and LANG=ja_JP.UTF-8 the answer is English.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::strncmp(value, "ja", 2) == 0;
  }
  return false;
}

}  // namespace

const char* text(Text which) {
  static const bool japanese = japaneseLocale();
  for (const Pair& pair : kTexts) {
    if (pair.which == which) return japanese ? pair.japanese : pair.english;
  }
  return "";
}

std::string format(Text which, const std::string& argument) {
  std::string pattern = text(which);
  // Only the first %s is replaced, by plain text insertion and not by printf, so a percent sign in
  // the argument stays as it is. A text without %s comes back unchanged and the argument is
  // dropped.
  size_t at = pattern.find("%s");
  if (at == std::string::npos) return pattern;
  return pattern.substr(0, at) + argument + pattern.substr(at + 2);
}

}  // namespace qor::platform::choosers
