#!/usr/bin/env bash
# Renders preview scenes to PNGs under Xvfb with software OpenGL, where the
# blurred backdrops and the colour overlays draw.
#   tests/vx4App/preview/render.sh [scene.qml ...]   (default: every scene)
# Writes <build>/preview/<scene>.png (and <scene>-light.png for the gallery).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${VX4_BUILD_DIR:-$root/build}"
tool="$build/tests/vx4App/preview/vx4qmlpreview"
out="$build/preview"
mkdir -p "$out"
scenes=("$@")
[ ${#scenes[@]} -eq 0 ] && scenes=("$here"/scenes/*.qml)
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
for scene in "${scenes[@]}"; do
  name="$(basename "$scene" .qml)"
  xvfb-run -a -s "-screen 0 1920x1080x24" "$tool" "$scene" "$out/$name.png"
  echo "$out/$name.png"
  if [ "$name" = Gallery ]; then
    xvfb-run -a -s "-screen 0 1920x1080x24" "$tool" --theme light "$scene" "$out/$name-light.png"
    echo "$out/$name-light.png"
  fi
done
