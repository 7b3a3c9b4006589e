#!/usr/bin/env bash
# eps_corpus.sh OUTDIR - makes a corpus of EPS and PostScript files with the
# producers users have (gnuplot, graphviz, groff with ps2eps, enscript,
# a2ps, cairo, poppler's pdftops, ImageMagick, netpbm's pnmtops), one
# small page each, copies the Illustrator-era files that Debian's Tk
# package ships, and lists the files, one a line.
#
# A producer that is not installed is left out only when its Debian
# package is not among the PACKAGES of tools/kv; a producer that should be
# there and is not, or that fails, ends the script with status 1.
set -uo pipefail
out=${1:?usage: eps_corpus.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out" || exit 1
status=0

in_packages() { grep -A20 '^PACKAGES=(' "$here/kv" | sed '/)/q' | grep -qw -- "$1"; }

# need COMMAND PACKAGE: 0 when the command is here; 1 (leave out) when it
# is not and its package is not ours; else a failure.
need() {
  command -v "$1" > /dev/null 2>&1 && return 0
  if in_packages "$2"; then
    echo "eps_corpus: $1 (package $2) is missing" >&2
    status=1
  else
    echo "eps_corpus: $1 not installed, its files are left out" >&2
  fi
  return 1
}

made() {   # made FILE: list a file the producer wrote, or fail
  if [ -s "$1" ]; then echo "$1"; else echo "eps_corpus: $1 was not made" >&2; status=1; fi
}

if need gnuplot gnuplot-nox; then
  plot() {   # plot NAME SCRIPT
    gnuplot -e "set terminal postscript eps color solid size 4,3; set output '$out/$1.eps'; $2" \
      > /dev/null 2>&1
    made "$out/$1.eps"
  }
  plot gnuplot_lines "plot sin(x) title 'sin', cos(x) title 'cos', x/10 with linespoints"
  plot gnuplot_pattern "set style fill pattern 4 border; set boxwidth 0.7; plot [0:8] '+' using 1:(2+sin(\$1)) with boxes"
  plot gnuplot_pm3d "set pm3d; set isosamples 24; unset surface; splot sin(x)*cos(y)"
  plot gnuplot_hidden "set isosamples 30; set hidden3d; splot sin(x)*cos(y)"
  # Labels of every kind: a title, axis labels (one turned), enhanced
  # text with sub- and superscripts, a boxed key, tick labels on a
  # logarithmic axis.
  plot gnuplot_labels "set title 'Growth'; set xlabel 'time (s)'; set ylabel 'size_{0} (m^2)'; set key left box; set logscale y; plot [1:10] exp(x) title 'e^x', x**3 title 'x^3'"
fi

if need dot graphviz; then
  cat > "$out/graph.dot" << 'DOT'
digraph G { rankdir=LR; node [shape=box, style="rounded,filled", fillcolor="0.6 0.3 1.0"];
  a -> b -> c; a -> c [style=dashed]; b -> d [color=red]; d [shape=ellipse]; c -> e; e [shape=diamond]; }
DOT
  dot -Teps "$out/graph.dot" -o "$out/graphviz.eps" > /dev/null 2>&1
  made "$out/graphviz.eps"
  # Clusters drawn to PDF, for poppler's pdftops below: one with a
  # TrueType font (DejaVu), one with a Type 1 font (URW's Nimbus Sans),
  # which pdftops writes as an encrypted font program (eexec).
  for f in "DejaVu Serif:truetype" "Nimbus Sans:type1"; do
    cat > "$out/clusters_${f#*:}.dot" << DOT
digraph G { graph [fontname="${f%:*}"]; node [fontname="${f%:*}"];
  subgraph cluster_a { label="parse"; style=filled; fillcolor=lightgrey; a0 -> a1 -> a2; }
  subgraph cluster_b { label="emit"; color=blue; b0 -> b1; }
  start -> a0; start -> b0; a2 -> end; b1 -> end; start [shape=Mdiamond]; end [shape=Msquare]; }
DOT
    dot -Tpdf "$out/clusters_${f#*:}.dot" -o "$out/clusters_${f#*:}.pdf" > /dev/null 2>&1
  done
fi

if need groff groff-base && need ps2eps ps2eps; then
  printf '.PS\nbox "start"; arrow; circle "mid"; arrow; ellipse "end"\n.PE\n.sp\nA line of text.\n' > "$out/pic.ms"
  groff -p -Tps "$out/pic.ms" > "$out/groff.ps" 2> /dev/null
  (cd "$out" && ps2eps -f -q groff.ps > /dev/null 2>&1)
  made "$out/groff.eps"
fi

# groff's hdtbl macros (coloured table cells with borders); the macros
# are in the full groff package, not in groff-base.
if need groff groff && [ -s /usr/share/groff/current/tmac/hdtbl.tmac -o -n "$(ls /usr/share/groff/*/tmac/hdtbl.tmac 2> /dev/null)" ]; then
  cat > "$out/hdtbl.roff" << 'ROFF'
.TBL cols=2 border=1 bc=blue bgc=yellow cpd=0.3n
.TR
.TD
cell one
.TD bgc=red
cell two
.TR
.TD
third
.TD
fourth
.ETB
ROFF
  groff -mhdtbl -Tps "$out/hdtbl.roff" > "$out/groff_hdtbl.ps" 2> /dev/null
  made "$out/groff_hdtbl.ps"
elif in_packages groff; then
  echo "eps_corpus: groff's hdtbl macros are missing" >&2
  status=1
fi

if need enscript enscript; then
  printf 'int main(void)\n{\n    return 0;\n}\n' > "$out/code.c"
  enscript -q -Ec -G -o "$out/enscript.ps" "$out/code.c" > /dev/null 2>&1
  made "$out/enscript.ps"
fi

if need a2ps a2ps; then
  a2ps -q -1 -o "$out/a2ps.ps" "$out/code.c" > /dev/null 2>&1 || a2ps -q -1 -o "$out/a2ps.ps" "$0" > /dev/null 2>&1
  made "$out/a2ps.ps"
  # a2ps as it comes: two pages a sheet, turned.
  a2ps -q -o "$out/a2ps_default.ps" "$out/code.c" > /dev/null 2>&1
  made "$out/a2ps_default.ps"
fi

# cairo through Debian's own Python (python3-cairo), also as a PDF for
# poppler's pdftops.
py=/usr/bin/python3
if [ -x "$py" ] && "$py" -c 'import cairo' 2> /dev/null; then
  "$py" - "$out" << 'PY'
import math, sys, cairo
out = sys.argv[1]
def draw(cr):
    cr.set_source_rgb(0.2, 0.4, 0.8); cr.rectangle(20, 20, 120, 60); cr.fill()
    cr.set_source_rgb(0.8, 0.1, 0.1); cr.set_line_width(3)
    cr.arc(200, 60, 35, 0, 2 * math.pi); cr.stroke()
    cr.save(); cr.rectangle(20, 100, 100, 40); cr.clip()
    cr.set_source_rgb(0, 0.5, 0); cr.set_line_width(2)
    for i in range(0, 200, 8): cr.move_to(i, 90); cr.line_to(i - 60, 150)
    cr.stroke(); cr.restore()
    cr.set_source_rgb(0, 0, 0); cr.set_line_width(1); cr.set_dash([4, 2])
    cr.move_to(140, 120); cr.curve_to(180, 80, 220, 160, 260, 120); cr.stroke()
s = cairo.PSSurface(out + "/cairo.eps", 280, 160); s.set_eps(True)
draw(cairo.Context(s)); s.finish()
p = cairo.PDFSurface(out + "/cairo.pdf", 280, 160); draw(cairo.Context(p)); p.finish()
PY
  made "$out/cairo.eps"
  if need pdftops poppler-utils; then
    pdftops -eps "$out/cairo.pdf" "$out/pdftops.eps" > /dev/null 2>&1
    made "$out/pdftops.eps"
  fi
elif in_packages python3-cairo; then
  echo "eps_corpus: python3-cairo is missing" >&2
  status=1
else
  echo "eps_corpus: python3-cairo not installed, its files are left out" >&2
fi

# Graphviz's clusters through poppler's pdftops (fonts defined before any
# drawing: a type 42 font, and a type 1 font with its encrypted part).
for kind in truetype type1; do
  if [ -s "$out/clusters_$kind.pdf" ] && need pdftops poppler-utils; then
    pdftops -eps "$out/clusters_$kind.pdf" "$out/pdftops_clusters_$kind.eps" > /dev/null 2>&1
    made "$out/pdftops_clusters_$kind.eps"
  fi
done

# Files of the Illustrator era (Adobe Illustrator 5.5 with its procedure
# sets): the Tcl and Tcl-powered logos of Debian's Tk package, read where
# the package installs them (their procedure sets are Adobe's, so they
# are not copied into the source tree).
tk_images=/usr/share/tcltk/tk8.6/images
if [ -s "$tk_images/logo.eps" ] || ! in_packages tk8.6; then
  for f in logo pwrdLogo; do
    if [ -s "$tk_images/$f.eps" ]; then
      cp "$tk_images/$f.eps" "$out/illustrator_$f.eps" && made "$out/illustrator_$f.eps"
    fi
  done
  [ -s "$tk_images/logo.eps" ] || echo "eps_corpus: tk8.6 not installed, its files are left out" >&2
else
  echo "eps_corpus: the EPS files of tk8.6 are missing from $tk_images" >&2
  status=1
fi

if need convert imagemagick; then
  # Debian's ImageMagick policy refuses its plain EPS writer; of those it
  # allows, EPSI writes plain hexadecimal images, and the level 2 and 3
  # writers read their images through filters (RunLength, ASCII85, DCT,
  # LZW, Flate) from the file.
  convert -size 30x20 pattern:checkerboard "epsi:$out/imagemagick_epsi.eps" > /dev/null 2>&1
  made "$out/imagemagick_epsi.eps"
  convert -size 30x20 gradient:red-blue "eps2:$out/imagemagick_eps2.eps" > /dev/null 2>&1
  made "$out/imagemagick_eps2.eps"
  convert -size 30x20 pattern:checkerboard "eps2:$out/imagemagick_eps2_grey.eps" > /dev/null 2>&1
  made "$out/imagemagick_eps2_grey.eps"
  convert -size 30x20 gradient:red-blue -compress jpeg "eps2:$out/imagemagick_eps2_jpeg.eps" > /dev/null 2>&1
  made "$out/imagemagick_eps2_jpeg.eps"
  for c in none jpeg lzw zip rle; do
    convert -size 30x20 gradient:red-blue -compress $c "eps3:$out/imagemagick_eps3_$c.eps" > /dev/null 2>&1
    made "$out/imagemagick_eps3_$c.eps"
  done
fi

# A Type 1 font program in the file (its glyphs in an encrypted part):
# URW's Nimbus Sans Italic, re-encoded to ISO Latin-1, with accented text.
t1=/usr/share/fonts/type1/urw-base35/NimbusSans-Italic.t1
if [ -s "$t1" ]; then
  { echo '%!PS-Adobe-3.0 EPSF-3.0'; cat "$t1"
    printf '\n/NimbusSans-Italic findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall\n'
    printf '/Encoding ISOLatin1Encoding def currentdict end /NS-Latin1 exch definefont pop\n'
    printf '/NS-Latin1 findfont 30 scalefont setfont 100 100 moveto (H\\351ll\\366 \\374ber \\307a) show\n'
    printf '/NimbusSans-Italic findfont 12 scalefont setfont 100 60 moveto (Fjord Quay) show showpage\n'; } > "$out/type1_font.eps"
  made "$out/type1_font.eps"
elif in_packages fonts-urw-base35; then
  echo "eps_corpus: $t1 is missing" >&2
  status=1
fi

# Ghostscript's own writers (eps2write, which ps2eps-like scripts use,
# and ps2write): their files carry a procedure set that reads the page as
# PDF objects, with the fonts embedded.  Made from the groff page, the
# gnuplot graph with labels and the hdtbl table.
if need gs ghostscript; then
  for src in groff.ps gnuplot_labels.eps groff_hdtbl.ps; do
    [ -s "$out/$src" ] || continue
    for dev in eps2write ps2write; do
      ext=eps; [ $dev = ps2write ] && ext=ps
      dst="$out/gs_${dev}_${src%.*}.$ext"
      gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=$dev -sOutputFile="$dst" "$out/$src" > /dev/null 2>&1
      made "$dst"
    done
  done
  # An a2ps listing of a C++ source file, its first page written again by
  # ps2write and made an EPS by ps2eps, as a user copies a page of a
  # listing into a presentation.
  if need a2ps a2ps && need ps2eps ps2eps; then
    a2ps -q -o "$out/a2ps_cpp.ps" "$here/vrc.cpp" > /dev/null 2>&1
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -dFirstPage=1 -dLastPage=1 \
      -sOutputFile="$out/gs_ps2write_a2ps_cpp.ps" "$out/a2ps_cpp.ps" > /dev/null 2>&1
    (cd "$out" && ps2eps -f -q gs_ps2write_a2ps_cpp.ps > /dev/null 2>&1)
    made "$out/gs_ps2write_a2ps_cpp.eps"
  fi
fi

if need pnmtops netpbm; then
  pgmramp -lr 40 20 2> /dev/null | pnmtops -noturn -nocenter > "$out/pnmtops.ps" 2> /dev/null
  made "$out/pnmtops.ps"
fi

exit $status
