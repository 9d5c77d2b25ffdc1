#!/usr/bin/env bash
# small_volume.sh MOUNT_POINT EMULATOR TEST_EXE: mounts a 1 MiB tmpfs at MOUNT_POINT and runs
# the test's full-volume cases on it. Where mounting is not allowed (CI containers), the
# cases run without a volume and skip themselves.
set -uo pipefail
point=$(realpath -m "$1") emulator=$2 exe=$3
mkdir -p "$point"
mounted=0
if mountpoint -q "$point" || mount -t tmpfs -o size=1m,mode=0777 keldora-small "$point" 2>/dev/null; then
  mounted=1
  trap 'umount "$point" 2>/dev/null || true' EXIT
  rm -rf "${point:?}"/*
  export KELDORA_SMALL_VOLUME="Z:${point//\//\\}"
fi
[ $mounted = 1 ] || echo "no tmpfs here: the full-volume cases skip"
bash "$emulator" "$exe" --gtest_brief=1 --gtest_filter='SmallVolume.*'
