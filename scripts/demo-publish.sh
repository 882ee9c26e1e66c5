# Sourced by run-demo.sh: publishes the demo's host folder with kestrio-publish, signed with the
# demo's key, as a publisher would for any static web server.
# Uses from run-demo.sh: demo_home, demo_key, port, published, bad_signature. Sets host_dir.

host_dir="$demo_home/run/host"
sample="$demo_home/run/sample-library"
publish=build-demo/tools/kestrio-publish

mkdir -p "$sample/scenery" "$sample/texture"
printf '#!/bin/sh\n# the demo merger has nothing to merge\nexit 0\n' > "$sample/AutogenConfigurationMerger.exe"
chmod 755 "$sample/AutogenConfigurationMerger.exe"
echo "demo autogen scenery" > "$sample/scenery/autogen_demo.bgl"
seq 0 4095 | sed 's/^/roof texel row /' > "$sample/texture/roofs_demo.dds"
echo "Kestrio Autogen Library demo package" > "$sample/readme.txt"

"$publish" link "http://127.0.0.1:$port/" "$host_dir"
"$publish" library "$sample" 1.2b "$host_dir" --key "$demo_key" 2>/dev/null
"$publish" installer "$published" "$host_dir" --key "$demo_key" 2>/dev/null

if $bad_signature; then
  # A valid signature by the right key, but of other bytes: the installer must refuse it.
  echo "changed after signing" >> "$sample/readme.txt"
  "$publish" library "$sample" 1.2b "$demo_home/run/other-host" --key "$demo_key" 2>/dev/null
  cp "$demo_home/run/other-host/KestrioAutogenLib.zip.minisig" "$host_dir/"
  echo "the library package's signature does not match it: Install must be refused"
fi
