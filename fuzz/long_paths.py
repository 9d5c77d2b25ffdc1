"""What the corpora reach: lines run per folder (the LZH and ZIP cores, both command layers),
then whether they reach the code that only long inputs run: per path, the files that hold it
with their share of lines run, and the functions there that no input entered.

    python3 long_paths.py export.json ROOT
"""
import collections
import json
import subprocess
import sys

# What each path is, and where it lives (under archivers/core/).
PATHS = [
    ("packing in pieces of 512 KiB (256 KiB at -jm4)", ["lzh/segments.cpp"]),
    ("small files packed ahead on the threads", ["lzh/pack_ahead.cpp"]),
    ("the 256 KiB read-ahead, members past a segment",
     ["lzh/archive_read.cpp", "lzh/archive_streams.cpp", "lzh/archive_extract.cpp"]),
    ("testing in batches on threads", ["lzh/archive_testing.cpp"]),
    ("LZH long members on threads (chunk decoders)", ["lzh/lh_chunks.cpp"]),
    ("ZIP long members on threads (chunk decoders)", ["zip/parallel_decode.cpp", "zip/inflate_chunks.cpp"]),
    ("ZIP members through the archive layer's threads", ["zip/extract.cpp"]),
]

FOLDERS = ["core/lzh", "core/zip", "unlha32", "unzip32"]


def main(export_path, root):
    data = json.load(open(export_path))["data"][0]
    lines = {f["filename"]: f["summary"]["lines"] for f in data["files"]}
    entered = collections.defaultdict(dict)  # file -> function -> entered by some binary
    functions = data["functions"]
    plain = subprocess.run(["c++filt"], input="\n".join(f["name"] for f in functions), capture_output=True,
                           text=True).stdout.split("\n")
    for f, name in zip(functions, plain):
        short = name.split("(")[0].split(":", 1)[-1] if ".cpp:" in name.split("(")[0] else name.split("(")[0]
        file = f["filenames"][0]
        at = (short, f["regions"][0][0] if f["regions"] else 0)
        entered[file][at] = entered[file].get(at, False) or f["count"] > 0

    print("Lines run per folder:")
    for folder in FOLDERS:
        prefix = f"{root.rstrip('/')}/archivers/{folder}/"
        count = sum(v["count"] for k, v in lines.items() if k.startswith(prefix))
        covered = sum(v["covered"] for k, v in lines.items() if k.startswith(prefix))
        print(f"  {folder:<12} {100.0 * covered / max(count, 1):6.1f}% of {count:5} lines")
    print("Long-input paths (lines run; functions no input entered):")
    for label, files in PATHS:
        print(f"  {label}")
        for rel in files:
            path = f"{root.rstrip('/')}/archivers/core/{rel}"
            if path not in lines:
                print(f"    {rel:<28} not in any target")
                continue
            s = lines[path]
            never = [f"{n} (line {at})" for (n, at), e in sorted(entered[path].items(), key=lambda x: x[0][1]) if not e]
            print(f"    {rel:<28} {s['percent']:6.1f}% of {s['count']:4} lines"
                  + (f"; never entered: {', '.join(never)}" if never else ""))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
