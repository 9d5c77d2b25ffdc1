#!/usr/bin/env bash
# Makes the archives that the UnZip32.dll tests extract under Wine, with the Debian peers
# (Wine cannot run them from inside): one source tree, and one archive of it per form.
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out/src"
cd "$out/src"
export LC_ALL=C.UTF-8
printf '' > empty.txt
head -c 300000 /dev/urandom | base64 > text.txt
head -c 100000 /dev/urandom > random.bin
mkdir -p sub/deeper emptydir 日本語フォルダ
printf 'leaf\n' > sub/deeper/leaf.txt
printf 'kanji\n' > 日本語フォルダ/表示.txt
printf 'no code page 932 form\n' > 'Ünïcödé €.txt'
for i in $(seq 1 30); do head -c $((i * 97)) text.txt > sub/f$i.txt; done

a() { echo "$out/$1"; }
zip -q -r -0 "$(a stored.zip)" .
zip -q -r -9 "$(a deflate.zip)" .
7z a -tzip -mm=Deflate64 "$(a deflate64.zip)" . >/dev/null
7z a -tzip -mm=BZip2 "$(a bzip2.zip)" . >/dev/null
zip -q -r -P secret "$(a zipcrypto.zip)" .
7z a -tzip -psecret -mem=AES256 "$(a aes256.zip)" . >/dev/null
zip -q -r -fz "$(a zip64.zip)" .
zip -q -r - . | cat > "$(a descriptor.zip)"
zip -q -r "$(a comment.zip)" . && echo 'an archive comment' | zip -q -z "$(a comment.zip)"
head -c 40000 /dev/urandom > "$(a sfx.exe)"
cat "$(a deflate.zip)" >> "$(a sfx.exe)"
zip -q -A "$(a sfx.exe)"
