#!/usr/bin/env bash
# Makes the Windows face's pictures from the project's own XPM pictures in
# src/ui/resources: the program's icon (16 and 32 pixels, with the XPMs'
# transparency) and the browse buttons' 16-colour binoculars bitmap. Run it
# again after changing a picture and commit what it writes; the build uses
# the committed files. Needs ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"
pictures=../ui/resources
convert "$pictures/orvenna16.xpm" "$pictures/orvenna32.xpm" resources/orvenna.ico
convert "$pictures/binoculars.xpm" -colors 16 BMP3:resources/binoculars.bmp
