#pragma once
// The texts of the shared windows, in one place. UTF-8 here, code page 932 in the binary.

namespace winui::texts {

inline constexpr char kProgressCaption[] = "書庫の処理中";
inline constexpr char kProgressArchive[] = "書庫 :";
inline constexpr char kProgressFile[] = "ファイル :";
inline constexpr char kCancel[] = "キャンセル";

inline constexpr char kOverwriteCaption[] = "上書きの確認";
inline constexpr char kOverwriteQuestion[] = "次のファイルは既に存在します。上書きしますか？";
inline constexpr char kYes[] = "はい(&Y)";
inline constexpr char kNo[] = "いいえ(&N)";
inline constexpr char kYesToAll[] = "すべて上書き(&A)";
inline constexpr char kNoToAll[] = "すべてスキップ(&S)";

}  // namespace winui::texts
