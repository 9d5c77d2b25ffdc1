#!/usr/bin/env bash
# Runs a Windows executable under Wine with the test environment that scripts/test prepared.
# Wine writes CRLF line ends; ctest only cares about the exit code.
export WINEDEBUG=${WINEDEBUG:--all}
export LANG=${KELDORA_WINE_LANG:-ja_JP.UTF-8}
exec wine "$@"
