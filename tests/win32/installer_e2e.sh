#!/usr/bin/env bash
# The Windows installer: how it is built, and what it does under Wine on a virtual X screen.
#
# Usage: installer_e2e.sh build PROGRAM WORKDIR
#            copies the sources twice into clean trees in different folders, builds the program (purgo.exe or
#            purgo64.exe, as PROGRAM is named) and its installer in each, and compares the bytes of both; then
#            signs twice with a throw-away certificate, compares again and checks every signature
#        installer_e2e.sh prepare PROGRAM LOADER WORKDIR
#            the installers the cases run (signed and unsigned) and the Wine prefix each case copies
#        installer_e2e.sh CASE PROGRAM LOADER WORKDIR
#            one case (the case_ functions below), in a fresh copy of the prepared prefix
# PROGRAM: build-win32/purgo.exe or build-win64/purgo64.exe; LOADER: /usr/lib/wine/wine or wine64.
# Exit status 77: this machine cannot run the loader (see require_loader).
#
# Every wait polls with a generous limit; nothing is timed.
set -euo pipefail

HERE=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
MAKE_INSTALLER="$HERE/../../packaging/windows/make_installer.sh"
# The Windows cases' shared steps: Wine's tools, the loader check, the display, waits, the registry and the Trash.
source "$HERE/wine_e2e/lib.sh"
UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Purgo'
RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
PREFERENCES_KEY='HKCU\Software\Purgo\Preferences'

# ---- building ----

# A throw-away CA and a code-signing certificate it issued, as PKCS#12 with its password in a file.
make_certificates() {  # DIR
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/ca.key" -out "$dir/ca.crt" -days 7 \
    -subj "/CN=Purgo throw-away test CA" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -keyout "$dir/signer.key" -out "$dir/signer.csr" \
    -subj "/CN=Purgo throw-away test signer" 2>/dev/null
  printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning >"$dir/signer.ext"
  openssl x509 -req -in "$dir/signer.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -set_serial 2 -days 7 \
    -extfile "$dir/signer.ext" -out "$dir/signer.crt" 2>/dev/null
  head -c 24 /dev/urandom | base64 >"$dir/password"
  openssl pkcs12 -export -inkey "$dir/signer.key" -in "$dir/signer.crt" -certfile "$dir/ca.crt" \
    -passout "file:$dir/password" -out "$dir/signer.p12"
}

# build_installer OUTDIR [signed]: prints the installer's path. Signed uses WORKDIR/certificates.
build_installer() {
  local outdir=$1 log
  log="$outdir.log"
  mkdir -p "$outdir"
  if [ "${2:-}" = signed ]; then
    PURGO_SIGN_PKCS12="$WORKDIR/certificates/signer.p12" PURGO_SIGN_PASSWORD_FILE="$WORKDIR/certificates/password" \
      "$MAKE_INSTALLER" "$PROGRAM" "$outdir" >"$log" || { cat "$log" >&2; e2e_fail "the signed build failed"; }
    grep -q 'NOT signed' "$log" && e2e_fail "the signed build says it is unsigned"
  else
    env -u PURGO_SIGN_PKCS12 "$MAKE_INSTALLER" "$PROGRAM" "$outdir" >"$log" || { cat "$log" >&2; e2e_fail "the build failed"; }
    grep -q 'NOT signed' "$log" || e2e_fail "the unsigned build does not say so"
  fi
  tail -n 1 "$log"
}

verify_signature() {  # FILE
  osslsigncode verify -CAfile "$WORKDIR/certificates/ca.crt" -in "$1" >"$WORKDIR/verify.log" 2>&1 ||
    { cat "$WORKDIR/verify.log" >&2; e2e_fail "the signature of $1 does not verify"; }
}
unsigned() { ! osslsigncode extract-signature -in "$1" -out "$WORKDIR/extracted.sig" >/dev/null 2>&1; }

SOURCE_DIR=$(realpath "$HERE/../..")

# A clean copy of the sources as they are now (committed or not, build trees and ignored files left out).
copy_sources() {  # DIR
  rm -rf "$1"
  mkdir -p "$1"
  if git -C "$SOURCE_DIR" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$SOURCE_DIR" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done | tar --null -T - -cf -) |
      tar -C "$1" -xf -
  else
    tar -C "$SOURCE_DIR" --exclude='./build*' -cf - . | tar -C "$1" -xf -
  fi
}

# Configures and builds the program of PROGRAM's kind in a copy of the sources, as tools/build-windows does (without
# SOURCE_DATE_EPOCH, which the linker would take for the image's time); prints the program's path.
build_tree() {  # DIR
  local preset=win32 tree=build-win32 name
  name=$(basename "$PROGRAM")
  [ "$name" = purgo64.exe ] && { preset=win64; tree=build-win64; }
  copy_sources "$1"
  (cd "$1" && unset SOURCE_DATE_EPOCH && cmake --preset "$preset" >"$1.configure.log" 2>&1 &&
    cmake --build --preset "$preset" -j4 --target purgo_windows >"$1.build.log" 2>&1) ||
    { tail -n 30 "$1".*.log >&2; e2e_fail "the build in $1 failed"; }
  echo "$1/$tree/$name"
}

build_check() {
  local first second first_program second_program
  make_certificates "$WORKDIR/certificates"
  # One signing time for both signed builds, within the throw-away certificates' validity (the copies carry no
  # history to take it from).
  export SOURCE_DATE_EPOCH
  SOURCE_DATE_EPOCH=$(date +%s)
  rm -rf "$WORKDIR"/build-* "$WORKDIR"/tree-* "$WORKDIR"/another-folder
  # Two trees whose paths differ in place and length, built one after the other (seconds apart).
  first_program=$(build_tree "$WORKDIR/tree-1")
  second_program=$(build_tree "$WORKDIR/another-folder/the second tree")
  cmp "$first_program" "$second_program" || e2e_fail "the programs built in two trees differ"
  echo "$(basename "$PROGRAM"): $(stat -c %s "$first_program") bytes, the same from both trees"
  PROGRAM=$first_program
  first=$(build_installer "$WORKDIR/build-unsigned-1")
  PROGRAM=$second_program
  second=$(build_installer "$WORKDIR/build-unsigned-2")
  cmp "$first" "$second" || e2e_fail "two unsigned builds differ"
  unsigned "$first" || e2e_fail "the unsigned installer carries a signature"
  echo "unsigned installer: $(stat -c %s "$first") bytes, both builds the same"
  PROGRAM=$first_program
  first=$(build_installer "$WORKDIR/build-signed-1" signed)
  PROGRAM=$second_program
  second=$(build_installer "$WORKDIR/build-signed-2" signed)
  cmp "$first" "$second" || e2e_fail "two signed builds differ"
  verify_signature "$first"
  verify_signature "$WORKDIR/build-signed-1/$(basename "$PROGRAM" .exe).work/$(basename "$PROGRAM")"
  echo "signed installer: $(stat -c %s "$first") bytes, both builds the same, signatures verified"
  # A time stamp asked for from a service that does not answer fails the build instead of shipping without it.
  # (Time-stamping itself needs a real service on the network: it is not checked here.)
  ! (PURGO_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/ build_installer "$WORKDIR/build-stamped" signed) >/dev/null 2>&1 ||
    e2e_fail "a signed build whose time stamp could not be had succeeded"
  # A certificate another CA issued does not verify against this one: the check is not vacuous.
  make_certificates "$WORKDIR/other-certificates"
  ! osslsigncode verify -CAfile "$WORKDIR/other-certificates/ca.crt" -in "$first" >/dev/null 2>&1 ||
    e2e_fail "a signature verifies against a CA that did not issue its certificate"
  # A passing check's trees go; a failing one's stay to be compared.
  rm -rf "$WORKDIR"/tree-* "$WORKDIR"/another-folder
}

# ---- under Wine ----

setup_environment() {
  WORKDIR=$(realpath -m "$1")
  export HOME="$WORKDIR/$CASE.home"
  export WINEPREFIX="$WORKDIR/$CASE.prefix"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
  export WINEDEBUG=fixme-all
  # No Mono or Gecko install prompts, and no menu entries for the host made from the shortcut.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  TRASH="$XDG_DATA_HOME/Trash"
  LOG="$WORKDIR/$CASE.wine.log"
  mkdir -p "$WORKDIR/screens"  # a wait that gives up leaves its screenshot there
}

# A registry value's type and data from one reading, as "TYPE DATA", or nothing (and a failure) when there is no
# such value; what reg says on its error output goes to the case's log.
reg_entry() {  # KEY NAME
  "$WINE_TOOLS" reg query "$1" /v "$2" 2>>"$LOG" | tr -d '\r' |
    awk -v name="$2" 'BEGIN {FS = "    "} $2 == name {print $3 " " $4; found = 1} END {exit !found}'
}
# The data of a registry value, or nothing (and a failure) when there is no such value.
reg_value() {  # KEY NAME
  local entry
  entry=$(reg_entry "$1" "$2") || return 1
  echo "${entry#* }"
}
reg_key_exists() { "$WINE_TOOLS" reg query "$1" >/dev/null 2>&1; }
expect_value() {  # KEY NAME TYPE DATA
  local entry
  entry=$(reg_entry "$1" "$2") || e2e_fail "$CASE: no value $2 in $1"
  [ "$entry" = "$3 $4" ] || e2e_fail "$CASE: $1 $2 is ${entry%% *} '${entry#* }', expected $3 '$4'"
}

# Windows folder of the user -> its Unix path, and the Windows form kept for the registry checks.
windows_folder() { "$WINE_TOOLS" cmd /c echo "%$1%" 2>>"$LOG" | tr -d '\r'; }
unix_path() { "$WINE_TOOLS" winepath -u "$1" 2>>"$LOG" | tr -d '\r'; }

locate_install() {
  INSTDIR_WIN="$(windows_folder LOCALAPPDATA)\\Programs\\Purgo"
  INSTDIR=$(unix_path "$INSTDIR_WIN")
  SHORTCUT=$(unix_path "$(windows_folder APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Purgo.lnk")
  [ -n "$INSTDIR" ] && [ -n "$SHORTCUT" ] || e2e_fail "$CASE: the user's folders are unknown"
}

# The exit status of a silent install.
installer_status() {  # INSTALLER [OPTION...]
  local installer=$1 status=0
  shift
  "$WINE" "$installer" /S "$@" >>"$LOG" 2>&1 || status=$?
  echo "$status"
}

run_installer() {  # INSTALLER [OPTION...]: a silent install, which must succeed
  local installer=$1 status=0
  shift
  "$WINE" "$installer" /S "$@" >>"$LOG" 2>&1 || status=$?
  [ "$status" -eq 0 ] || e2e_fail "$CASE: the installer failed (status $status)"
}

# The uninstaller as the system runs it: the command line the uninstall key gives, with options added.
run_uninstaller() {  # [OPTION...]
  local command status=0
  command=$(reg_value "$UNINSTALL_KEY" QuietUninstallString) || e2e_fail "$CASE: no QuietUninstallString"
  # The command is '"C:\...\uninstall.exe" /S': its program, then its options.
  local program=${command#\"}
  program=${program%%\"*}
  [ "$command" = "\"$program\" /S" ] || e2e_fail "$CASE: QuietUninstallString is $command"
  "$WINE" "$program" /S "$@" >>"$LOG" 2>&1 || status=$?
  [ "$status" -eq 0 ] || e2e_fail "$CASE: the uninstaller failed to start (status $status)"
}

# The exit status of the uninstaller run as the system runs it (the QuietUninstallString), with options added.
quiet_uninstall_status() {  # [OPTION...]
  local command program status=0
  command=$(reg_value "$UNINSTALL_KEY" QuietUninstallString) || e2e_fail "$CASE: no QuietUninstallString"
  program=${command#\"}
  program=${program%%\"*}
  "$WINE" "$program" /S "$@" >>"$LOG" 2>&1 || status=$?
  echo "$status"
}

# Installs into another folder than the default one: INSTDIR and INSTDIR_WIN name it from then on.
use_folder() {  # WINDOWS-PATH
  INSTDIR_WIN=$1
  INSTDIR=$(unix_path "$1")
  [ -n "$INSTDIR" ] || e2e_fail "$CASE: no Unix path for $1"
}

nothing_installed() {
  [ ! -e "$INSTDIR" ] && [ ! -e "$SHORTCUT" ] && ! reg_key_exists "$UNINSTALL_KEY" && ! reg_value "$RUN_KEY" Purgo >/dev/null
}

expect_installed() {  # WITH_RUN (yes|no)
  [ -f "$INSTDIR/$PROGRAM_NAME" ] || e2e_fail "$CASE: no $INSTDIR/$PROGRAM_NAME"
  cmp -s "$INSTDIR/$PROGRAM_NAME" "$(dirname "$INSTALLER")/${PROGRAM_NAME%.exe}.work/$PROGRAM_NAME" ||
    e2e_fail "$CASE: the installed program is not the one packed"
  [ -f "$INSTDIR/uninstall.exe" ] || e2e_fail "$CASE: no uninstaller"
  [ -f "$SHORTCUT" ] || e2e_fail "$CASE: no Start-menu shortcut $SHORTCUT"
  local program="$INSTDIR_WIN\\$PROGRAM_NAME" uninstaller="$INSTDIR_WIN\\uninstall.exe" size entry
  expect_value "$UNINSTALL_KEY" DisplayName REG_SZ Purgo
  expect_value "$UNINSTALL_KEY" DisplayVersion REG_SZ "$VERSION"
  expect_value "$UNINSTALL_KEY" DisplayIcon REG_SZ "\"$program\",0"
  expect_value "$UNINSTALL_KEY" Publisher REG_SZ "$PUBLISHER"
  expect_value "$UNINSTALL_KEY" UninstallString REG_SZ "\"$uninstaller\""
  expect_value "$UNINSTALL_KEY" QuietUninstallString REG_SZ "\"$uninstaller\" /S"
  expect_value "$UNINSTALL_KEY" NoModify REG_DWORD 0x1
  expect_value "$UNINSTALL_KEY" NoRepair REG_DWORD 0x1
  # In KiB rounded up, what the two files take: nothing else the folder holds.
  entry=$(reg_entry "$UNINSTALL_KEY" EstimatedSize) || e2e_fail "$CASE: no value EstimatedSize in $UNINSTALL_KEY"
  size=$((${entry#* }))
  local installed=$(($(stat -c %s "$INSTDIR/$PROGRAM_NAME") + $(stat -c %s "$INSTDIR/uninstall.exe")))
  [ "${entry%% *}" = REG_DWORD ] && [ "$size" -eq $(((installed + 1023) / 1024)) ] ||
    e2e_fail "$CASE: EstimatedSize is $size KiB for $installed bytes installed"
  if [ "$1" = yes ]; then
    expect_value "$RUN_KEY" Purgo REG_SZ "\"$program\""
  else
    ! reg_value "$RUN_KEY" Purgo >/dev/null || e2e_fail "$CASE: a Run value although it was left out"
  fi
}

uninstalled() {
  [ ! -e "$INSTDIR" ] && [ ! -e "$SHORTCUT" ] && ! reg_key_exists "$UNINSTALL_KEY" &&
    ! reg_value "$RUN_KEY" Purgo >/dev/null
}




# The process id of the installed program, from its command line (Wine puts the Windows one there; explorer, which
# starts it on another desktop, names it on its own command line too).
installed_program_pid() {
  local cmdline pid
  for cmdline in /proc/[0-9]*/cmdline; do
    pid=${cmdline#/proc/}
    pid=${pid%/cmdline}
    tr '\0' ' ' 2>/dev/null <"$cmdline" | grep -i "Programs.Purgo.$PROGRAM_NAME" | grep -qvi 'explorer' || continue
    grep -qzx "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && { echo "$pid"; return 0; }
  done
  return 1
}
installed_program_running() { installed_program_pid >/dev/null; }

# Starts the installed program as a user would and waits for its icon; sets PURGO_PID.
start_installed() {  # how: shortcut | path
  if [ "$1" = shortcut ]; then
    "$WINE_TOOLS" start /unix "$SHORTCUT" >>"$LOG" 2>&1 || e2e_fail "$CASE: the shortcut does not start"
  else
    "$WINE" "$INSTDIR/$PROGRAM_NAME" >>"$LOG" 2>&1 &
  fi
  wait_for "the installed program to run" 120 installed_program_running
  PURGO_PID=$(installed_program_pid)
  wait_for "its tray icon" 120 tray_icon_shown
}

# ---- cases ----

# Silent install of the signed installer; the program starts from the shortcut; with Auto on and items in
# the bin, the silent uninstall ends it without emptying the bin and takes away all it made but the preferences.
case_install_start_and_uninstall() {
  INSTALLER=$SIGNED_INSTALLER
  local started=$SECONDS
  run_installer "$INSTALLER"
  echo "silent install: $((SECONDS - started)) s"
  expect_installed yes
  verify_signature "$INSTDIR/$PROGRAM_NAME"
  verify_signature "$INSTDIR/uninstall.exe"
  set_preference Auto 1
  seed_trash
  start_installed shortcut
  import -window root "$WORKDIR/$CASE-icon.png"
  started=$SECONDS
  run_uninstaller
  wait_for "the program to end" 180 e2e_ended "$PURGO_PID"
  wait_for "everything the installer made to go" 180 uninstalled
  echo "silent uninstall with the program running: $((SECONDS - started)) s"
  [ "$(e2e_trash_count)" -eq 3 ] || e2e_fail "$CASE: the bin was emptied by the uninstall"
  [ "$(reg_value "$PREFERENCES_KEY" Auto)" = 1 ] || e2e_fail "$CASE: the preferences went with the program"
}

# /NORUN leaves out the start at logon; /REMOVEPREFS takes the preferences along.
case_norun_and_removeprefs() {
  INSTALLER=$UNSIGNED_INSTALLER
  run_installer "$INSTALLER" /NORUN
  expect_installed no
  unsigned "$INSTDIR/$PROGRAM_NAME" || e2e_fail "$CASE: the unsigned build installed a signed program"
  set_preference Auto 1
  run_uninstaller /REMOVEPREFS
  wait_for "everything the installer made to go" 180 uninstalled
  wait_for "the preferences to go" 60 eval '! reg_key_exists "HKCU\Software\Purgo"'
}

# The installer run again over a running installed copy ends it (leaving the bin), replaces it, keeps the
# preferences; and an install with /NORUN over one that starts at logon takes that away.
case_upgrade_over_a_running_copy() {
  INSTALLER=$UNSIGNED_INSTALLER
  run_installer "$INSTALLER"
  set_preference Auto 1
  seed_trash
  start_installed path
  local started=$SECONDS
  run_installer "$INSTALLER" /NORUN
  echo "upgrade over the running program: $((SECONDS - started)) s"
  e2e_ended "$PURGO_PID" || e2e_fail "$CASE: the program still runs after the upgrade"
  [ "$(e2e_trash_count)" -eq 3 ] || e2e_fail "$CASE: the bin was emptied by the upgrade"
  [ "$(reg_value "$PREFERENCES_KEY" Auto)" = 1 ] || e2e_fail "$CASE: the upgrade lost the preferences"
  expect_installed no
  start_installed path
}

# A running program that refuses to close fails the installer and the uninstaller, which change nothing.
case_a_program_that_will_not_close_fails_the_run() {
  INSTALLER=$UNSIGNED_INSTALLER
  run_installer "$INSTALLER"
  local standin="$WORKDIR/refusing_owner.exe" ready="$WORKDIR/$CASE.standin" status=0
  x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -Werror -o "$standin" "$HERE/installer_helpers/refusing_owner.c" ||
    e2e_fail "$CASE: the stand-in was not built"
  "$WINE_TOOLS" "$standin" >"$ready" 2>>"$LOG" &
  wait_for "the stand-in's window" 120 grep -q ready "$ready"
  "$WINE" "$INSTALLER" /S /NORUN >>"$LOG" 2>&1 || status=$?
  [ "$status" -eq 2 ] || e2e_fail "$CASE: the installer ended with status $status over a program that stays"
  expect_installed yes
  # Run in place (_?=) the uninstaller reports how it ended.
  status=0
  "$WINE" "$INSTDIR/uninstall.exe" /S /REMOVEPREFS "_?=$INSTDIR_WIN" >>"$LOG" 2>&1 || status=$?
  [ "$status" -eq 2 ] || e2e_fail "$CASE: the uninstaller ended with status $status over a program that stays"
  expect_installed yes
}

# The uninstall as Apps & features and deployment tools run it (the QuietUninstallString) ends with its outcome: over
# a program that will not close it fails with status 2 and leaves everything; once that program has gone it succeeds,
# and when it has ended nothing of the install is left, not even for a moment.
case_silent_uninstall_reports_its_outcome() {
  INSTALLER=$UNSIGNED_INSTALLER
  run_installer "$INSTALLER"
  local standin="$WORKDIR/refusing_owner.exe" ready="$WORKDIR/$CASE.standin" status standin_pid started=$SECONDS
  x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -Werror -o "$standin" "$HERE/installer_helpers/refusing_owner.c" ||
    e2e_fail "$CASE: the stand-in was not built"
  "$WINE_TOOLS" "$standin" >"$ready" 2>>"$LOG" &
  standin_pid=$!
  wait_for "the stand-in's window" 120 grep -q ready "$ready"
  status=$(quiet_uninstall_status)
  [ "$status" -eq 2 ] || e2e_fail "$CASE: the silent uninstall ended with status $status over a program that stays"
  expect_installed yes
  "$WINE_TOOLS" taskkill /f /im refusing_owner.exe >>"$LOG" 2>&1 || kill "$standin_pid" 2>/dev/null || true
  wait_for "the stand-in to end" 60 e2e_ended "$standin_pid"
  status=$(quiet_uninstall_status)
  [ "$status" -eq 0 ] || e2e_fail "$CASE: the silent uninstall ended with status $status"
  uninstalled || e2e_fail "$CASE: the silent uninstall reported success before it had removed everything:" \
    "$(ls -A "$INSTDIR" 2>&1) $(ls "$SHORTCUT" 2>&1) $(reg_value "$RUN_KEY" Purgo) $(reg_key_exists "$UNINSTALL_KEY" && echo entry)"
  echo "failed and successful silent uninstall: $((SECONDS - started)) s"
}

# Another program's file in the folder given is never overwritten: the install fails with status 4 and writes
# nothing, for an uninstall.exe and for a purgo.exe this installer did not put there.
case_foreign_files_in_the_folder_are_left_alone() {
  INSTALLER=$UNSIGNED_INSTALLER
  local name status
  for name in uninstall.exe "$PROGRAM_NAME"; do
    use_folder 'C:\Tools'
    rm -rf "$INSTDIR"
    mkdir -p "$INSTDIR"
    echo "another program's $name" >"$INSTDIR/$name"
    status=$(installer_status "$INSTALLER" '/D=C:\Tools')
    [ "$status" -eq 4 ] || e2e_fail "$CASE: the install into a folder with another program's $name ended with status $status"
    [ "$(cat "$INSTDIR/$name")" = "another program's $name" ] || e2e_fail "$CASE: another program's $name was overwritten"
    [ "$(ls -A "$INSTDIR")" = "$name" ] || e2e_fail "$CASE: the failed install wrote into the folder: $(ls -A "$INSTDIR")"
    ! reg_key_exists "$UNINSTALL_KEY" && ! reg_value "$RUN_KEY" Purgo >/dev/null && [ ! -e "$SHORTCUT" ] ||
      e2e_fail "$CASE: the failed install wrote an entry, a Run value or a shortcut"
  done
}

# With 20 MB of the user's files in the folder, the entry's size is what was installed; the uninstall keeps them.
case_estimated_size_counts_only_what_was_installed() {
  INSTALLER=$UNSIGNED_INSTALLER
  use_folder 'C:\Documents'
  mkdir -p "$INSTDIR"
  head -c 20971520 /dev/urandom >"$INSTDIR/holiday.mov"
  run_installer "$INSTALLER" '/D=C:\Documents'
  expect_installed yes
  run_uninstaller
  wait_for "the uninstall to end" 180 eval '! reg_key_exists "$UNINSTALL_KEY"'
  [ "$(ls -A "$INSTDIR")" = holiday.mov ] && [ "$(stat -c %s "$INSTDIR/holiday.mov")" -eq 20971520 ] ||
    e2e_fail "$CASE: the uninstall did not leave the user's file alone: $(ls -A "$INSTDIR")"
}

# A folder that cannot be used fails with status 3 and writes nothing (no falling back on the default folder); the
# quoted form of /D= is the folder used.
case_folder_given_is_the_one_used_or_the_run_fails() {
  INSTALLER=$UNSIGNED_INSTALLER
  local default_dir=$INSTDIR status
  echo "a file where a folder should be" >"$(unix_path 'C:\')/blocker"
  status=$(installer_status "$INSTALLER" '/D=C:\blocker\Purgo')
  [ "$status" -eq 3 ] || e2e_fail "$CASE: /D= under a file ended with status $status"
  nothing_installed || e2e_fail "$CASE: /D= under a file installed something (in $(ls -d "$default_dir" 2>/dev/null))"
  status=$(installer_status "$INSTALLER" '/D=Purgo')
  [ "$status" -eq 3 ] || e2e_fail "$CASE: a /D= that is no full path ended with status $status"
  nothing_installed || e2e_fail "$CASE: a /D= that is no full path installed something"
  # Wine quotes an argument with spaces as Windows programs do: "/D=C:\Path With Spaces\Purgo".
  use_folder 'C:\Path With Spaces\Purgo'
  run_installer "$INSTALLER" '/D=C:\Path With Spaces\Purgo'
  expect_installed yes
  [ ! -e "$default_dir" ] || e2e_fail "$CASE: the quoted /D= installed into the default folder"
}

# A copy running where the installer's window search cannot see it (another desktop) holds the program's file: the
# upgrade fails with status 5 and changes nothing (the program and the entry stay as they were), and so does the
# uninstall; once that copy has ended both succeed.
case_a_copy_out_of_sight_fails_the_upgrade() {
  INSTALLER=$UNSIGNED_INSTALLER
  local status program_pid before
  run_installer "$INSTALLER"
  # The entry of the earlier version the upgrade would replace.
  "$WINE_TOOLS" reg add "$UNINSTALL_KEY" /v DisplayVersion /t REG_SZ /d 1.0.0.63 /f >>"$LOG" 2>&1
  before=$(sha256sum <"$INSTDIR/$PROGRAM_NAME")
  "$WINE" explorer /desktop=elsewhere,640x480 "$INSTDIR_WIN\\$PROGRAM_NAME" >>"$LOG" 2>&1 &
  wait_for "the program to run on the other desktop" 120 installed_program_running
  program_pid=$(installed_program_pid)
  status=$(installer_status "$INSTALLER")
  [ "$status" -eq 5 ] || e2e_fail "$CASE: the upgrade over a copy out of sight ended with status $status"
  [ "$(sha256sum <"$INSTDIR/$PROGRAM_NAME")" = "$before" ] || e2e_fail "$CASE: the program file changed"
  expect_value "$UNINSTALL_KEY" DisplayVersion REG_SZ 1.0.0.63
  e2e_running "$program_pid" || e2e_fail "$CASE: the copy on the other desktop ended"
  status=$(quiet_uninstall_status)
  [ "$status" -eq 5 ] || e2e_fail "$CASE: the uninstall over a copy out of sight ended with status $status"
  [ -f "$INSTDIR/uninstall.exe" ] && reg_key_exists "$UNINSTALL_KEY" || e2e_fail "$CASE: the failed uninstall removed something"
  kill "$program_pid"
  wait_for "the copy to end" 60 e2e_ended "$program_pid"
  # Wine lets go of a killed program's file a moment after its process has gone.
  wait_for "the upgrade to succeed once the copy has ended" 60 eval '[ "$(installer_status "$INSTALLER")" -eq 0 ]'
  expect_value "$UNINSTALL_KEY" DisplayVersion REG_SZ "$VERSION"
}

# Installing elsewhere moves the install: the earlier folder goes, one entry points to the new one. An uninstaller
# left in another folder removes only what is its own, never the live install's entry, Run value or shortcut.
case_install_elsewhere_moves_the_earlier_install() {
  INSTALLER=$UNSIGNED_INSTALLER
  local default_dir=$INSTDIR stale status
  run_installer "$INSTALLER"
  use_folder 'C:\Apps\Purgo'
  run_installer "$INSTALLER" '/D=C:\Apps\Purgo'
  expect_installed yes
  [ ! -e "$default_dir" ] || e2e_fail "$CASE: the earlier install stays: $(ls -A "$default_dir")"
  stale=$(unix_path 'C:\Stale')
  mkdir -p "$stale"
  cp "$INSTDIR/uninstall.exe" "$stale/uninstall.exe"
  status=0
  "$WINE" "$stale/uninstall.exe" /S >>"$LOG" 2>&1 || status=$?
  [ "$status" -eq 0 ] || e2e_fail "$CASE: the stale uninstaller ended with status $status"
  [ ! -e "$stale" ] || e2e_fail "$CASE: the stale uninstaller left $(ls -A "$stale")"
  expect_installed yes
}

# ---- main ----

command=${1:-}
case "$command" in
  build)
    [ $# -eq 3 ] || e2e_fail "usage: $0 build PROGRAM WORKDIR"
    PROGRAM=$(realpath "$2")
    WORKDIR=$(realpath -m "$3")
    mkdir -p "$WORKDIR"
    build_check
    echo "PASS: build"
    ;;
  "" | -h | --help)
    echo "usage: $0 build PROGRAM WORKDIR | $0 prepare PROGRAM LOADER WORKDIR | $0 CASE PROGRAM LOADER WORKDIR" >&2
    exit 2
    ;;
  *)
    [ $# -eq 4 ] || e2e_fail "usage: $0 $command PROGRAM LOADER WORKDIR"
    [ "$command" = prepare ] || declare -F "case_$command" >/dev/null || e2e_fail "no case $command"
    PROGRAM=$(realpath "$2")
    PROGRAM_NAME=$(basename "$PROGRAM")
    WINE=$3
    CASE=$command
    require_loader
    setup_environment "$4"
    mkdir -p "$WORKDIR"
    trap cleanup EXIT
    if [ "$command" = prepare ]; then
      make_certificates "$WORKDIR/certificates"
      # The signing time within the throw-away certificates' validity.
      SOURCE_DATE_EPOCH=$(date +%s)
      export SOURCE_DATE_EPOCH
      build_installer "$WORKDIR/unsigned"
      build_installer "$WORKDIR/signed" signed
      rm -rf "$WINEPREFIX" "$HOME"
      mkdir -p "$HOME"
      vd_start || e2e_fail "no virtual display"
      "$WINE_TOOLS" wineboot -i >"$LOG" 2>&1
      install_wine_fonts
      "$WINESERVER" -w
      rm -rf "$WORKDIR/template"
      mv "$WINEPREFIX" "$WORKDIR/template"
      echo "installers and a Wine prefix ready in $WORKDIR"
      exit 0
    fi
    [ -d "$WORKDIR/template" ] || e2e_fail "nothing prepared in $WORKDIR: run '$0 prepare $2 $3 $4' first"
    UNSIGNED_INSTALLER=$(ls "$WORKDIR"/unsigned/*-setup.exe)
    SIGNED_INSTALLER=$(ls "$WORKDIR"/signed/*-setup.exe)
    cache="$(dirname "$PROGRAM")/CMakeCache.txt"
    VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$cache")
    PUBLISHER=$(sed -n 's/^PURGO_COMPANY_NAME:[A-Z]*=//p' "$cache")
    # A fresh prefix for every case, copied from the prepared one.
    "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX" "$HOME" "$LOG"
    cp -a "$WORKDIR/template" "$WINEPREFIX"
    mkdir -p "$HOME"
    vd_start || e2e_fail "no virtual display"
    locate_install
    "case_$command"
    # A passing case's copy of the prefix (over a gigabyte) goes; a failing one's stays to be looked at.
    cleanup
    rm -rf "$WINEPREFIX"
    echo "PASS: $CASE"
    ;;
esac
