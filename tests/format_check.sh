#!/usr/bin/env bash
# Every C and C++ file of the tree is as .clang-format has it (Debian 12's clang-format 14, whose output
# the tree was formatted with: other versions format some constructs differently).
set -euo pipefail
cd "$1"
mapfile -t files < <(find app tray emptying windows preferences platform tests bench tools \
  -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)
clang-format-14 --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format has them"
