#!/usr/bin/env bash
# Makes the Windows face's pictures from the project's own pictures: the
# program's icon from packaging/icons (16 to 256 pixels, each drawn for its
# size by make-icons, with transparency), and the browse buttons'
# binoculars from src/ui/resources, one 16-colour bitmap for each size the
# window picks by DPI. Run it again after changing a picture and commit what
# it writes; the build uses the committed files. Needs ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"
pictures=../ui/resources
icons=../../packaging/icons
sizes=()
for size in 16 20 24 32 40 48 64 256; do sizes+=("$icons/orvenna-$size.png"); done
convert "${sizes[@]}" resources/orvenna.ico
rm -f resources/binoculars.bmp
for size in 16 20 24 32; do
  convert "$pictures/binoculars$size.xpm" -type Palette -colors 16 \
    BMP3:"resources/binoculars$size.bmp"
done
