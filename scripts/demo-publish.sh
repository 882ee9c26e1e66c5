# Sourced by run-demo.sh: publish_host VERSION fills the demo's host folder with kestrio-publish,
# signed with the demo's key, as a publisher would for any static web server.
# Uses from run-demo.sh: demo_key, port, published, bad_signature. Sets host_dir.

host_dir="$HOME/run/host"
publish=build-demo/tools/kestrio-publish

publish_host() {
  local version=$1 sample="$HOME/run/sample-library"
  rm -rf "$sample"
  mkdir -p "$sample/scenery" "$sample/texture"
  printf '#!/bin/sh\n# the demo merger has nothing to merge\nexit 0\n' > "$sample/AutogenConfigurationMerger.exe"
  chmod 755 "$sample/AutogenConfigurationMerger.exe"
  echo "demo autogen scenery" > "$sample/scenery/autogen_demo.bgl"
  seq 0 4095 | sed 's/^/roof texel row /' > "$sample/texture/roofs_demo.dds"
  echo "Kestrio Autogen Library demo package, version $version" > "$sample/readme.txt"

  "$publish" link "http://127.0.0.1:$port/" "$host_dir"
  "$publish" library "$sample" "$version" "$host_dir" --key "$demo_key" 2>/dev/null
  "$publish" installer "$published" "$host_dir" --key "$demo_key" 2>/dev/null

  if $bad_signature; then
    # A valid signature by the right key, but of other bytes: the installer must refuse it.
    echo "changed after signing" >> "$sample/readme.txt"
    "$publish" library "$sample" "$version" "$HOME/run/other-host" --key "$demo_key" 2>/dev/null
    cp "$HOME/run/other-host/KestrioAutogenLib.zip.minisig" "$host_dir/"
  fi
}
