#!/usr/bin/env bash
# Makes the installer around one Windows program built by tools/build-windows.
# Usage: make_installer.sh PROGRAM OUTDIR
#   PROGRAM  build-win32/purgo.exe (the product: OUTDIR/purgo-<version>-setup.exe, 32-bit)
#            or build-win64/purgo64.exe (OUTDIR/purgo64-<version>-setup.exe, 64-bit, for the tests under Wine)
# The version and the publisher are read from the program's build tree, as its version resource has them.
# Signing: PURGO_SIGN_PKCS12 names a PKCS#12 file and PURGO_SIGN_PASSWORD_FILE the file holding its
# password; then the program, the uninstaller and the installer are signed (SHA-256) with it.
# SOURCE_DATE_EPOCH (default: the time of the last commit) is the signing time, so the same sources give
# the same bytes, signed or not.
set -euo pipefail

die() { echo "make_installer.sh: $*" >&2; exit 1; }
[ $# -eq 2 ] || die "usage: make_installer.sh PROGRAM OUTDIR"
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
program=$(realpath "$1")
outdir=$(realpath -m "$2")
[ -f "$program" ] || die "no program $program: build it with tools/build-windows"
command -v makensis >/dev/null || die "makensis missing: run tools/setup installer"

cache="$(dirname "$program")/CMakeCache.txt"
[ -f "$cache" ] || die "no $cache: the program's build tree is needed for its version and publisher"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n 1; }
version=$(cache_value CMAKE_PROJECT_VERSION)
publisher=$(cache_value PURGO_COMPANY_NAME)
copyright=$(cache_value PURGO_LEGAL_COPYRIGHT)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "no four-part version in $cache"
[ -n "$publisher" ] || die "no PURGO_COMPANY_NAME in $cache"

program_name=$(basename "$program")
case "$program_name" in
  purgo.exe) target=x86-unicode triple=i686-w64-mingw32 ;;
  purgo64.exe) target=amd64-unicode triple=x86_64-w64-mingw32 ;;
  *) die "$program_name is neither purgo.exe nor purgo64.exe" ;;
esac
installer="$outdir/${program_name%.exe}-$version-setup.exe"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(stat -c %Y "$source_dir/CMakeLists.txt")
fi
export SOURCE_DATE_EPOCH

work="$outdir/${program_name%.exe}.work"
rm -rf "$work"
mkdir -p "$work"
cp "$program" "$work/$program_name"

sign_defines=()
if [ -n "${PURGO_SIGN_PKCS12:-}" ]; then
  command -v osslsigncode >/dev/null || die "osslsigncode missing: run tools/setup installer"
  [ -f "$PURGO_SIGN_PKCS12" ] || die "PURGO_SIGN_PKCS12: no file $PURGO_SIGN_PKCS12"
  [ -f "${PURGO_SIGN_PASSWORD_FILE:-}" ] || die "PURGO_SIGN_PASSWORD_FILE must name the file holding the password"
  export PURGO_SIGN_PKCS12=$(realpath "$PURGO_SIGN_PKCS12") PURGO_SIGN_PASSWORD_FILE=$(realpath "$PURGO_SIGN_PASSWORD_FILE")
  "$here/sign.sh" "$work/$program_name"
  sign_defines=("-DSIGN=$here/sign.sh")
  echo "make_installer.sh: signing with $PURGO_SIGN_PKCS12"
else
  echo "make_installer.sh: no certificate given (PURGO_SIGN_PKCS12): the program and the installer are NOT signed"
fi

nsis() {  # LOG DEFINE...: compiles purgo.nsi with the defines every pass takes and those given
  local log=$1
  shift
  makensis -V2 -NOCD -INPUTCHARSET UTF8 \
    "-DTARGET=$target" "-DPROGRAM=$work/$program_name" "-DPROGRAM_NAME=$program_name" \
    "-DVERSION=$version" "-DPUBLISHER=$publisher" "-DCOPYRIGHT=$copyright" \
    "-DICON=$source_dir/assets/purgo.ico" "${sign_defines[@]}" "$@" \
    "$here/purgo.nsi" >"$log" 2>&1 || { cat "$log" >&2; die "makensis failed"; }
}

# The uninstaller alone first (signed when signing), then uninstall.exe around it: a small program that runs it and
# ends with its status (an NSIS uninstaller ends at once and reports success whatever happens), then the installer
# that installs that uninstall.exe.
nsis "$work/makensis-uninstaller.log" "-DEXPORT_UNINSTALLER=$work/uninstaller.exe" "-DOUTFILE=$work/uninstaller-pass.exe"
command -v "$triple-gcc" >/dev/null || die "$triple-gcc missing: run tools/setup windows"
printf '1 RCDATA "uninstaller.exe"\n' >"$work/uninstall_launcher.rc"
(cd "$work" && "$triple-windres" -O coff -i uninstall_launcher.rc -o uninstall_launcher.res.o) ||
  die "the uninstaller could not be put into uninstall.exe"
"$triple-gcc" -std=c11 -Os -s -Wall -Wextra -Werror -municode -mwindows -Wl,--no-insert-timestamp \
  -o "$work/uninstall.exe" "$here/uninstall_launcher.c" "$work/uninstall_launcher.res.o" || die "uninstall.exe failed to build"
[ ${#sign_defines[@]} -eq 0 ] || "$here/sign.sh" "$work/uninstall.exe"
nsis "$work/makensis.log" "-DUNINSTALL_LAUNCHER=$work/uninstall.exe" "-DOUTFILE=$installer.partial"
mv -f "$installer.partial" "$installer"
echo "$installer"
