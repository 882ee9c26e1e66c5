#!/usr/bin/env bash
# Builds the Windows build signed with a throw-away self-signed certificate (made here with
# openssl) into build-windows-signed/, checks that osslsigncode verifies the installer and the
# update.exe it embeds, and runs the signed build's suites under Wine (KESTRIO_SIGNED_SUITES, a
# ctest -R pattern, picks them; all by default).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
export KESTRIO_MINGW_PREFIXES=${KESTRIO_MINGW_PREFIXES:-$(scripts/windows-deps.sh)}
work=$PWD/build-windows-signed
cert=$work/throw-away-certificate
rm -rf "$cert"
mkdir -p "$cert"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kestrio throw-away code signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$cert/key.pem" -out "$cert/cert.pem" 2>/dev/null
printf 'throw-away' > "$cert/password"
openssl pkcs12 -export -inkey "$cert/key.pem" -in "$cert/cert.pem" -out "$cert/cert.pfx" \
  -passout "file:$cert/password"

cmake --preset windows -B "$work" -DKESTRIO_AUTHENTICODE_PFX="$cert/cert.pfx" \
  -DKESTRIO_AUTHENTICODE_PASSWORD_FILE="$cert/password" >/dev/null
cmake --build "$work" -j "${KESTRIO_JOBS:-2}"

# The updater as embedded: the payload file the resource compiler takes in.
for exe in "$work/src/KestrioLibraryInstaller.exe" "$work/src/kestrio_payload_kestrio_installer_0.bin"; do
  echo "== $exe"
  osslsigncode verify -CAfile "$cert/cert.pem" -in "$exe"
done
ctest --test-dir "$work" --output-on-failure -R "${KESTRIO_SIGNED_SUITES:-.}"
