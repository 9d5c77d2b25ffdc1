#pragma once
// The stub's texts, in one place. UTF-8 here, code page 932 in the binary.

namespace sfx::texts {

inline constexpr char kCaption[] = "自己解凍書庫";
inline constexpr char kDestinationLabel[] = "展開先のフォルダ(&D):";
inline constexpr char kBrowse[] = "参照(&B)...";
inline constexpr char kExtract[] = "展開";
inline constexpr char kCancel[] = "キャンセル";
inline constexpr char kBrowseTitle[] = "展開先のフォルダを選んでください";
inline constexpr char kDone[] = "展開しました : ";
inline constexpr char kNoArchive[] = "このプログラムには書庫が付いていないか、書庫が壊れています。";
inline constexpr char kFailed[] = "展開中にエラーが発生しました。";
inline constexpr char kCancelled[] = "展開を中止しました。";
inline constexpr char kNoDestination[] = "展開先のフォルダを作成できません : ";

}  // namespace sfx::texts
