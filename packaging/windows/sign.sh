#!/usr/bin/env bash
# Signs one Windows file in place with SHA-256: the certificate and key from PURGO_SIGN_PKCS12, its password
# from the file PURGO_SIGN_PASSWORD_FILE, SOURCE_DATE_EPOCH as the signing time (the same file signs to the
# same bytes). Fails, leaving the file as it was, when signing fails.
# PURGO_SIGN_TIMESTAMP_URL (optional): an RFC 3161 time-stamping service, asked to countersign the signature so that
# it stays valid after the certificate expires. The service's token carries its own time, so time-stamped files
# differ from build to build; a service that does not answer fails the signing (nothing ships without the stamp
# that was asked for).
# Usage: sign.sh FILE
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: sign.sh FILE" >&2; exit 2; }
: "${PURGO_SIGN_PKCS12:?names the PKCS#12 file}" "${PURGO_SIGN_PASSWORD_FILE:?names the password file}"
: "${SOURCE_DATE_EPOCH:?is the signing time}"
file=$1
signed="$file.signed"
timestamp=()
[ -z "${PURGO_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$PURGO_SIGN_TIMESTAMP_URL")
rm -f "$signed"
trap 'rm -f "$signed"' EXIT
osslsigncode sign -pkcs12 "$PURGO_SIGN_PKCS12" -readpass "$PURGO_SIGN_PASSWORD_FILE" -h sha256 \
  -n Purgo -time "$SOURCE_DATE_EPOCH" "${timestamp[@]}" -in "$file" -out "$signed" >/dev/null ||
  { echo "sign.sh: signing $file failed${timestamp[*]:+ (time stamp from $PURGO_SIGN_TIMESTAMP_URL)}" >&2; exit 1; }
mv -f "$signed" "$file"
