#!/usr/bin/env bash
# Makes the long-member archives that the libraries extract under Wine, with the Debian
# peers (packing some 20 MiB under Wine would take longer than the whole test): one file,
# packed over 8 MiB in each form, so that it is decoded on the worker threads.
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
python3 - long.bin <<'PY'
import random, sys
# In turn: 48 KiB of seeded random bytes (what keeps it long once packed) and 64 KiB of
# numbered lines from a few sentences (what packs well), 21 MiB in all.
r = random.Random(14)
sentences = [b' '.join(bytes(r.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(r.randint(2, 9)))
                       for _ in range(r.randint(4, 14))) for _ in range(64)]
parts, size, line = [], 0, 0
while size < 21 << 20:
    parts.append(r.randbytes(48 << 10))
    text = []
    for _ in range(1200):
        line += 1
        text.append(b'%08d ' % line + r.choice(sentences) + b'\r\n')
    parts.append(b''.join(text)[:64 << 10])
    size += 112 << 10
open(sys.argv[1], 'wb').write(b''.join(parts)[:21 << 20])
PY
jlha a2o7 lh7.lzh long.bin >/dev/null
zip -q -9 deflate.zip long.bin
7z a -tzip -mm=BZip2 bzip2.zip long.bin >/dev/null
