"""What a coverage run never reached: the functions never entered (from llvm-cov export) and
the other lines with a count of 0 (from llvm-cov show), per file, as line ranges.

    python3 unreached.py export.json show.txt ROOT FOLDER...

Only files under the given folders are listed.
"""
import collections
import json
import re
import subprocess
import sys


def ranges(lines):
    out = []
    for n in sorted(set(lines)):
        if out and n == out[-1][1] + 1:
            out[-1][1] = n
        else:
            out.append([n, n])
    return ", ".join(str(a) if a == b else f"{a}-{b}" for a, b in out)


def main(export_path, show_path, root, folders):
    root = root.rstrip("/") + "/"
    folders = [f.rstrip("/") + "/" for f in folders]
    data = json.load(open(export_path))["data"][0]
    names = [f["name"] for f in data["functions"]]
    plain = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.split("\n")
    never = collections.defaultdict(set)  # file -> (line, function)
    inside = collections.defaultdict(set)  # their lines, not listed a second time
    for f, name in zip(data["functions"], plain):
        first = f["filenames"][0]
        if f["count"] != 0 or not f["regions"]:
            continue
        body = f["regions"][0]  # line start, column start, line end, column end, count, ...
        never[first].add((body[0], name))
        inside[first].update(range(body[0], body[2] + 1))

    cold = collections.defaultdict(list)
    path = None
    for line in open(show_path, errors="replace"):
        if line.startswith("/") and line.rstrip().endswith(":"):
            path = line.rstrip()[:-1]
            continue
        m = re.match(r"\s*(\d+)\|\s*(\S*)\|", line)
        if path and m and m.group(2) == "0" and int(m.group(1)) not in inside[path]:
            cold[path].append(int(m.group(1)))

    for path in sorted(set(never) | set(cold)):
        if not any(path.startswith(f) for f in folders):
            continue
        print(path[len(root):] if path.startswith(root) else path)
        for line, name in sorted(never[path]):
            print(f"  never entered: {name} (line {line})")
        if cold[path]:
            print(f"  lines never run: {ranges(cold[path])}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
