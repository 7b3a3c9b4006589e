#!/usr/bin/env bash
# check_layers.sh SOURCE_DIR - fails when a folder includes or links a folder
# above it, or when a Qt header is included outside the kit's .cpp files.
#
# Layers, lowest first: kit, core, resource, text, document, drawing, then
# the subsystems built on the drawing model (one rank: they may use each
# other, but never in both directions), the shell, and the browser plug-in;
# the host programs of tools/ (the manual plug-in host among them) may use
# any of them.
set -uo pipefail
src=${1:-.}
cd "$src" || exit 2

declare -A rank=(
  [kit]=0 [core]=1 [resource]=2 [text]=3 [document]=4 [drawing]=5
  [show]=6 [views]=6 [editor]=6 [chart]=6 [raster]=6 [psinterp]=6 [spell]=6 [web]=6
  [shell]=7 [plugin]=8 [tools]=8
)
fail=0
declare -A edge=()

for dir in "${!rank[@]}"; do
  [ -d "$dir" ] || continue
  # Includes of another folder's headers.
  while IFS=: read -r file _ inc; do
    to=${inc#*\"}; to=${to%%/*}
    [ -n "${rank[$to]+x}" ] || continue
    [ "$to" = "$dir" ] && continue
    edge["$dir>$to"]=1
    if (( ${rank[$to]} > ${rank[$dir]} )); then
      echo "layer: $file includes $to/ (above $dir/)"; fail=1
    fi
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z]+/' \
             --include='*.cpp' --include='*.h' "$dir" 2>/dev/null)
  # Libraries linked by the folder's CMakeLists.
  if [ -f "$dir/CMakeLists.txt" ]; then
    for lib in $(grep -oE 'kv_[a-z]+' "$dir/CMakeLists.txt" | sort -u); do
      to=${lib#kv_}
      [ -n "${rank[$to]+x}" ] || continue
      [ "$to" = "$dir" ] && continue
      edge["$dir>$to"]=1
      if (( ${rank[$to]} > ${rank[$dir]} )); then
        echo "layer: $dir/CMakeLists.txt links $lib (above $dir/)"; fail=1
      fi
    done
  fi
done

# Folders of one rank may use each other, but not both ways.
for e in "${!edge[@]}"; do
  a=${e%%>*}; b=${e#*>}
  if [[ "$a" < "$b" && -n "${edge["$b>$a"]+x}" ]]; then
    echo "layer: $a/ and $b/ use each other"; fail=1
  fi
done

# Qt stays inside the kit's .cpp files (tests may use it for reference images).
while IFS= read -r file; do
  case "$file" in
    kit/*.cpp|tests/*) ;;
    *) echo "qt: $file includes a Qt header outside the kit's sources"; fail=1 ;;
  esac
done < <(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q[A-Za-z]*(/|>)' \
           --include='*.cpp' --include='*.h' --exclude-dir='build*' . 2>/dev/null | sed 's|^\./||')

if (( fail == 0 )); then echo "layers: clean"; fi
exit $fail
