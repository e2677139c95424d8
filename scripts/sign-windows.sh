#!/usr/bin/env bash
# Signs Windows programs and DLLs in place (Authenticode, SHA-256) with osslsigncode:
#   sign-windows.sh FILE...
# The certificate and its key come from the environment: KAVRIN_SIGN_PKCS12, a PKCS#12
# file, and KAVRIN_SIGN_PASSWORD, its password, which reaches osslsigncode on its input,
# never on a command line that other users could read. With KAVRIN_SIGN_TIMESTAMP, the
# address of an RFC 3161 time-stamping server, each signature also carries a time stamp,
# which keeps it valid after the certificate has expired.
set -euo pipefail
[ -n "${KAVRIN_SIGN_PKCS12:-}" ] || { echo "sign-windows: KAVRIN_SIGN_PKCS12 names no certificate" >&2; exit 2; }
[ -f "$KAVRIN_SIGN_PKCS12" ] || { echo "sign-windows: no certificate $KAVRIN_SIGN_PKCS12" >&2; exit 2; }
timestamp=()
[ -z "${KAVRIN_SIGN_TIMESTAMP:-}" ] || timestamp=(-ts "$KAVRIN_SIGN_TIMESTAMP")
for file in "$@"; do
    signed="$file.signed"
    rm -f "$signed"
    printf '%s' "${KAVRIN_SIGN_PASSWORD:-}" |
        osslsigncode sign -pkcs12 "$KAVRIN_SIGN_PKCS12" -readpass /dev/stdin -h sha256 -n Kavrin "${timestamp[@]}" \
            -in "$file" -out "$signed" >"$signed.log" 2>&1 ||
        { cat "$signed.log" >&2; rm -f "$signed" "$signed.log"; echo "sign-windows: could not sign $file" >&2; exit 1; }
    rm -f "$signed.log"
    mv "$signed" "$file"
done
