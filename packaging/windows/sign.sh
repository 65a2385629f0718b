#!/usr/bin/env bash
# Signs one Windows file in place with SHA-256: the certificate and key from PURGO_SIGN_PKCS12, its password
# from the file PURGO_SIGN_PASSWORD_FILE, SOURCE_DATE_EPOCH as the signing time (the same file signs to the
# same bytes). Fails, leaving the file as it was, when signing fails.
# Usage: sign.sh FILE
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: sign.sh FILE" >&2; exit 2; }
: "${PURGO_SIGN_PKCS12:?names the PKCS#12 file}" "${PURGO_SIGN_PASSWORD_FILE:?names the password file}"
: "${SOURCE_DATE_EPOCH:?is the signing time}"
file=$1
signed="$file.signed"
rm -f "$signed"
trap 'rm -f "$signed"' EXIT
osslsigncode sign -pkcs12 "$PURGO_SIGN_PKCS12" -readpass "$PURGO_SIGN_PASSWORD_FILE" -h sha256 \
  -n Purgo -time "$SOURCE_DATE_EPOCH" -in "$file" -out "$signed" >/dev/null
mv -f "$signed" "$file"
