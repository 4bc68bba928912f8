#!/usr/bin/env bash
# The installed program: `cmake --install` into a DESTDIR, then the installed
# tree is checked and run as a user would: the files a desktop needs (and
# their validators where installed), --version, the lean start (no window
# system library in the batch commands, the headless run, --help and
# --version), the window module found beside the installed program and a
# missing one or one of an older install taken as no display, the user data folder made and filled on
# first use, and the Debian package made from the same build (its contents,
# its dependencies, lintian's verdict, and the program run from it); for a
# system prefix, one in the home folder and the package, the daily timer's
# units where systemd looks for user units, valid for systemd-analyze; under
# a prefix in the home folder, the sample apart from the user's data folder
# through a fetch from a local server, installing again and uninstalling.
# Called as: bash install_test.sh <velmora> <source dir> <stale module>
set -u
velmora=$(realpath "$1")
source_dir=$(realpath "$2")
stale_module=$3
build=$(dirname "$velmora")
manifest="$build/install_manifest.txt"
cleanup_more() {
  # Keep the manifest of a real `make install` for `make uninstall`.
  if [ -f "$work/manifest.saved" ]; then cp "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
}
# shellcheck source=../lib.sh
. "$source_dir/tests/lib.sh"
[ -f "$manifest" ] && cp "$manifest" "$work/manifest.saved"
# Runs "$@" with no display, output to $work/out and $work/err; status in $status.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" >"$work/out" 2>"$work/err"
  status=$?
}

DESTDIR="$work/root" cmake --install "$build" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
}
bin=$(find "$work/root" -path '*/bin/velmora' -type f | head -n1)
[ -x "$bin" ] || { echo "FAIL: no bin/velmora installed" >&2; exit 1; }
prefix=$(dirname "$(dirname "$bin")")
share="$prefix/share"
module=$(find "$prefix" -path '*/lib*/velmora/velmora-window.so' | head -n1)
[ -n "$module" ] || fail "velmora-window.so is not installed under lib/velmora"
for f in man/man1/velmora.1.gz applications/org.velmora.Trendwarden.desktop \
         metainfo/org.velmora.Trendwarden.metainfo.xml velmora-sample/djia.dat velmora-sample/maphc30.map \
         velmora-sample/maph30.prd doc/velmora/copyright; do
  [ -s "$share/$f" ] || fail "share/$f is not installed"
done
for size in 48 128; do
  icon="$share/icons/hicolor/${size}x${size}/apps/org.velmora.Trendwarden.png"
  # Width and height from the PNG header (bytes 16 to 23).
  dims=$(od -An -tu1 -j16 -N8 "$icon" 2>/dev/null | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "icon ${size}x${size}: '$dims'"
done

# The validators of the desktop, where they are installed.
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$share/applications/org.velmora.Trendwarden.desktop" >&2 ||
    fail "desktop-file-validate"
else skip_part "desktop-file-validate is not installed"; fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$share/metainfo/org.velmora.Trendwarden.metainfo.xml" \
    >"$work/as.log" 2>&1 || { cat "$work/as.log" >&2; fail "appstreamcli validate"; }
else skip_part "appstreamcli is not installed"; fi
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/velmora.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$share/man/man1/velmora.1.gz" 2>/dev/null >"$work/man.txt"
  for word in update learn import backtest print-preview fetch velmora-fetch.timer --user-data --version --headless F11 VELMORA_PRINTER \
              XDG_DATA_HOME 'EXIT STATUS' 255 djia.dat maph30.prd "velmora update" share/velmora-sample/README.md; do
    grep -qF -- "$word" "$work/man.txt" || fail "the manual page does not mention $word"
  done
else skip_part "man is not installed"; fi

# --version: one line, the same for every command.
version_line=$("$bin" --version)
[[ "$version_line" =~ ^velmora\ \(Velmora\ Trendwarden\)\ [0-9]+\.[0-9]+ ]] || fail "--version: '$version_line'"
for command in update learn import backtest print-preview fetch; do
  [ "$("$bin" "$command" --version)" = "$version_line" ] || fail "$command --version"
done

# The lean start: the dynamic loader's own account of every library it loads.
sample data >/dev/null
window_libs='libSDL2|libX11|libxcb|libwayland|libasound|libpulse|libdbus|libdrm|libGL|libEGL'
lean() {
  local what=$1
  shift
  LD_DEBUG=files "$@" >/dev/null 2>"$work/ld.log"
  if grep -E "file=[^ ]*($window_libs)" "$work/ld.log" >"$work/window_libs.log"; then
    fail "$what loads window libraries: $(sed 's/.*file=//;s/ .*//' "$work/window_libs.log" | sort -u | tr '\n' ' ')"
  fi
  # libcurl (velmora-fetch.so) is for velmora fetch alone.
  if grep -E "file=[^ ]*(libcurl|velmora-fetch)" "$work/ld.log" >"$work/curl_libs.log"; then
    fail "$what loads the downloader: $(sed 's/.*file=//;s/ .*//' "$work/curl_libs.log" | sort -u | tr '\n' ' ')"
  fi
}
lean "velmora update" "$bin" update -C "$work/data"
lean "velmora learn --help" "$bin" learn --help
lean "velmora --help" "$bin" --help
lean "velmora --version" "$bin" --version
lean "the headless run" "$bin" -C "$work/data" --headless --keys 'LLu'
printf 'Date,Close\n2026-12-11,48123.45\n' >"$work/lean.csv"
lean "velmora import" "$bin" import "$work/lean.csv" -o "$work/lean.dat"
if command -v ldd >/dev/null; then
  ldd "$bin" | grep -E "$window_libs" && fail "the program is linked against window libraries"
  ldd "$bin" | grep -E "libcurl" && fail "the program is linked against libcurl"
fi

# velmora fetch: its module found beside the installed program (the address
# refuses the connection: nothing leaves the machine), and the daily timer's
# units installed for systemd's user manager.
run env LD_DEBUG=files no_proxy='*' "$bin" fetch -C "$work/data" --url http://127.0.0.1:1/djia.csv
[ "$status" = 4 ] || fail "fetch from a closed port: status $status, want 4"
grep -qF "file=$(dirname "$module")/velmora-fetch.so " "$work/err" ||
  fail "the installed program did not load its fetch module: $(grep -m3 'velmora-fetch\|velmora fetch' "$work/err")"
# check_units <what> <root> <unit folder> <program> <home>: the units were
# installed into <unit folder> (under <root>, a DESTDIR, or "" for a real
# install), a folder where systemd looks for user units when HOME is <home>;
# they are valid for systemd, and the service runs <program> by its absolute
# path. A real install is verified as systemd finds it, by the units' names.
check_units() {
  local what=$1 root=$2 dir=$3 program=$4 home=$5 unit
  for unit in velmora-fetch.service velmora-fetch.timer velmora-fetch@.service velmora-fetch@.timer; do
    [ -s "$root$dir/$unit" ] || fail "$what: $dir/$unit is not installed"
  done
  grep -qx "ExecStart=$program fetch --user-data" "$root$dir/velmora-fetch.service" ||
    fail "$what: the service does not run $program: $(grep ExecStart "$root$dir/velmora-fetch.service")"
  grep -qxF "ExecStart=$program fetch -C \"%f\" \$VELMORA_FETCH_OPTIONS" "$root$dir/velmora-fetch@.service" ||
    fail "$what: the template does not run $program: $(grep ExecStart "$root$dir/velmora-fetch@.service")"
  if ! command -v systemd-analyze >/dev/null; then
    skip_part "systemd-analyze is not installed ($what: where systemd looks, and verify)"
    return
  fi
  # systemd-analyze needs no running systemd for these: a private runtime
  # folder, and no XDG folders but those of <home>.
  local runtime="$work/runtime" empty="$work/empty-cwd"
  mkdir -p "$runtime" "$empty"
  chmod 700 "$runtime"
  local user=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CONFIG_DIRS -u XDG_DATA_DIRS
              HOME="$home" XDG_RUNTIME_DIR="$runtime" systemd-analyze --user)
  "${user[@]}" unit-paths >"$work/unit-paths" 2>&1 || fail "$what: systemd-analyze unit-paths: $(cat "$work/unit-paths")"
  grep -qx "$dir" "$work/unit-paths" ||
    fail "$what: systemd does not look for user units in $dir but in: $(tr '\n' ' ' <"$work/unit-paths")"
  # The templates as an instance for a folder whose path needs escaping.
  local instance
  instance=$(systemd-escape --path "$work/my indices/spx")
  local units=(velmora-fetch.service velmora-fetch.timer "velmora-fetch@$instance.service" "velmora-fetch@$instance.timer")
  if [ -z "$root" ]; then
    (cd "$empty" && "${user[@]}" --man=no verify "${units[@]}") >"$work/verify.log" 2>&1
  else
    # Under a DESTDIR the program is not yet where the service names it: a
    # copy of the service names it where it is (an instance's copy is named
    # as the instance).
    rm -rf "$work/units"
    mkdir -p "$work/units"
    sed "s|^ExecStart=$program |ExecStart=$root$program |" "$root$dir/velmora-fetch.service" \
      >"$work/units/velmora-fetch.service"
    sed "s|^ExecStart=$program |ExecStart=$root$program |" "$root$dir/velmora-fetch@.service" \
      >"$work/units/velmora-fetch@$instance.service"
    cp "$root$dir/velmora-fetch.timer" "$work/units/"
    cp "$root$dir/velmora-fetch@.timer" "$work/units/velmora-fetch@$instance.timer"
    (cd "$work/units" && "${user[@]}" --man=no verify "${units[@]}") >"$work/verify.log" 2>&1
  fi || fail "$what: systemd-analyze verify: $(cat "$work/verify.log")"
}
system_prefix=${prefix#"$work/root"}
check_units "a system prefix ($system_prefix)" "$work/root" "$system_prefix/lib/systemd/user" "$system_prefix/bin/velmora" \
  "$work/nohome"
# A prefix in the user's home: the units go where systemd looks there.
home_install="$work/userhome"
mkdir -p "$home_install"
HOME="$home_install" cmake --install "$build" --prefix "$home_install/.local" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install --prefix ~/.local"; }
check_units "a prefix in the home folder" "" "$home_install/.local/share/systemd/user" "$home_install/.local/bin/velmora" \
  "$home_install"
[ ! -e "$home_install/.local/lib/systemd" ] || fail "a prefix in the home folder: units installed in lib/systemd"

# A prefix in the home folder, end to end: the installed sample is never the
# user's data folder (~/.local/share/velmora), so a fetch merges into the
# user's history instead of taking it for the sample, and installing again
# and uninstalling leave the user's files byte for byte as they were.
home_share="$home_install/.local/share"
user_data="$home_share/velmora"
home_bin="$home_install/.local/bin/velmora"
[ -s "$home_share/velmora-sample/djia.dat" ] || fail "~/.local: no sample in share/velmora-sample"
[ ! -e "$user_data" ] || fail "~/.local: installing made the user's data folder $user_data"
# The user's folder as an older install left it, filled with the sample's
# files: it keeps working where it is, and files still the sample's are the sample.
mkdir -p "$user_data"
for f in djia.dat djia.dates maphc30.map maph30.prd README.md; do cp "$source_dir/data/$f" "$user_data/"; done
user_files() { (cd "$user_data" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
if command -v python3 >/dev/null; then
  # The sample's last 400 dated closes and two new days; then 12 of those
  # days again and two more, as a source answers from one day to the next.
  paste -d, <(head -n 2528 "$source_dir/data/djia.dates") <(tr -d '\r' <"$source_dir/data/djia.dat") >"$work/rows"
  mkdir -p "$work/srv"
  { echo "Date,Close"; tail -n 400 "$work/rows"; echo "1990-01-02,2810.15"; echo "1990-01-03,2809.73"; } \
    >"$work/srv/first.csv"
  { echo "Date,Close"; tail -n 12 "$work/srv/first.csv"; echo "1990-01-04,2796.08"; echo "1990-01-05,2773.25"; } \
    >"$work/srv/next.csv"
  start_server http
  home_fetch() {
    run env HOME="$home_install" XDG_DATA_HOME= no_proxy=127.0.0.1 http_proxy= "$home_bin" fetch "$@"
  }
  home_fetch --user-data --url "http://127.0.0.1:$http_port/file/first.csv"
  [ "$status" = 0 ] && grep -q "^Wrote 402 closes" "$work/out" ||
    fail "~/.local: the first fetch over the older install's sample: status $status: $(cat "$work/out" "$work/err")"
  cmp -s "$user_data"/generations/*/djia.dat "$source_dir/data/djia.dat" ||
    fail "~/.local: the sample the first fetch replaced is not kept as a generation"
  home_fetch --user-data --url "http://127.0.0.1:$http_port/file/next.csv"
  [ "$status" = 0 ] && grep -q "^Added 2 closes, 1990-01-04 to 1990-01-05" "$work/out" ||
    fail "~/.local: the next fetch did not add to the user's history: status $status: $(cat "$work/out" "$work/err")"
  [ "$(wc -l <"$user_data/djia.dat")" = 404 ] || fail "~/.local: djia.dat holds $(wc -l <"$user_data/djia.dat") closes, want 404"
  # The installed sample's own folder is never its own sample: a short answer
  # is added to its history, not made the whole history.
  home_fetch -C "$home_share/velmora-sample" --dry-run --url "http://127.0.0.1:$http_port/file/next.csv"
  grep -q "would be added to $home_share/velmora-sample/djia.dat" "$work/out" ||
    fail "~/.local: a fetch into the installed sample took it for the sample: $(cat "$work/out" "$work/err")"
else
  skip_part "python3 is not installed (the fetch of the install under ~/.local)"
fi
user_files >"$work/user.sums"
HOME="$home_install" cmake --install "$build" --prefix "$home_install/.local" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install --prefix ~/.local, again"; }
user_files | cmp -s - "$work/user.sums" || fail "~/.local: installing again changed the user's files"
if command -v make >/dev/null; then
  make -s -C "$source_dir" BUILD="$build" uninstall >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log" >&2; fail "make uninstall"; }
  [ ! -e "$home_bin" ] && [ ! -e "$home_share/velmora-sample" ] ||
    fail "~/.local: make uninstall left the program or its sample: $(cat "$work/uninstall.log")"
  user_files | cmp -s - "$work/user.sums" || fail "~/.local: uninstalling changed the user's files"
  # The manifest of an older install names the sample it put into the user's
  # folder: uninstalling leaves those files and says so.
  printf '%s\n' "$user_data/djia.dat" "$user_data/maphc30.map" >"$manifest"
  make -s -C "$source_dir" BUILD="$build" uninstall >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log" >&2; fail "make uninstall of an older install"; }
  grep -qxF "kept $user_data/djia.dat: an older install put the sample there, where --user-data keeps your data" \
    "$work/uninstall.log" || fail "make uninstall of an older install said: $(cat "$work/uninstall.log")"
  user_files | cmp -s - "$work/user.sums" || fail "~/.local: uninstalling an older install changed the user's files"
else
  skip_part "make is not installed (uninstalling the install under ~/.local)"
fi

# The window module: found beside the installed program.
run env LD_DEBUG=files "$bin" -C "$work/data"
[ "$status" = 255 ] || fail "no display: status $status, want 255"
grep -qF "file=$module " "$work/err" ||
  fail "the installed program did not load its window module: $(grep -m3 velmora-window "$work/err")"
# A missing module, or one of an older install, is no usable display, with
# the reason on stderr.
mv "$module" "$work/velmora-window.so.away"
for case in "missing module|velmora-window.so not found in" "stale module|$module: not a module of this program"; do
  name=${case%%|*}
  [ "$name" = "stale module" ] && cp "$stale_module" "$module"
  run env DISPLAY=:97 "$bin" -C "$work/data"
  [ "$status" = 255 ] || fail "$name: status $status, want 255"
  grep -q "Graphics hardware not detected" "$work/out" || fail "$name: stdout $(cat "$work/out")"
  grep -qF "velmora: cannot open the window: ${case#*|}" "$work/err" || fail "$name: stderr $(cat "$work/err")"
done
mv "$work/velmora-window.so.away" "$module"

# The user data folder: made and filled on first use, said once, then used as is.
home="$work/home"
mkdir -p "$home"
run env HOME="$home" XDG_DATA_HOME= "$bin" update --user-data
user_dir="$home/.local/share/velmora"
[ "$status" = 0 ] || fail "first --user-data run: status $status: $(cat "$work/err")"
grep -q "Last 400 days accuracy =  86%" "$work/out" || fail "first --user-data run: $(cat "$work/out")"
grep -q "made your data folder $user_dir with the sample data from $share/velmora-sample" "$work/err" ||
  fail "first --user-data run said: $(cat "$work/err")"
cmp -s "$user_dir/djia.dat" "$share/velmora-sample/djia.dat" || fail "djia.dat was not copied"
cmp -s "$user_dir/maphc30.map" "$share/velmora-sample/maphc30.map" || fail "maphc30.map was not copied"
cmp -s "$user_dir/README.md" "$share/velmora-sample/README.md" || fail "the sample's README.md was not copied"
[ -w "$user_dir/maph30.prd" ] || fail "maph30.prd is not writable for its owner"
run env HOME="$home" XDG_DATA_HOME=relative/ignored "$bin" --user-data --headless --keys p
[ "$status" = 0 ] && [ ! -s "$work/err" ] || fail "second --user-data run: status $status, said $(cat "$work/err")"
[ -s "$user_dir/PRN" ] || fail "the printer file of a --user-data run is not in the data folder"
echo 1000 >"$user_dir/djia.dat"  # the user's own history is never replaced by the sample
rm "$user_dir/maphc30.map"
run env HOME="$home" "$bin" update --user-data
[ "$(cat "$user_dir/djia.dat")" = 1000 ] || fail "the user's djia.dat was replaced"
[ "$status" = 2 ] || fail "a data folder without a map: status $status, want 2"
run env XDG_DATA_HOME="$work/xdg" HOME=/nonexistent "$bin" learn --user-data --horizon 20
[ "$status" = 0 ] && [ -s "$work/xdg/velmora/maphc30.map" ] || fail "XDG_DATA_HOME: status $status: $(cat "$work/err")"
run env XDG_DATA_HOME=/proc/velmora-test "$bin" update --user-data
[ "$status" = 3 ] || fail "an unmakeable data folder: status $status, want 3"
grep -q "^velmora: /proc/velmora-test/velmora: cannot write: " "$work/err" || fail "an unmakeable data folder said: $(cat "$work/err")"
run env HOME="$home" "$bin" update --user-data -C "$work/data"
[ "$status" = 2 ] || fail "--user-data with -C: status $status, want 2"
run env -u HOME -u XDG_DATA_HOME "$bin" update --user-data
[ "$status" = 2 ] || fail "no HOME: status $status, want 2"

# The Debian package, from the same build, for /usr (not from sanitizer builds).
if grep -q '^VELMORA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "note: no package from a sanitizer build (the plain build makes it)"
elif ! command -v cpack >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  skip_part "cpack or dpkg-shlibdeps (dpkg-dev) is not installed"
else
  (cd "$build" && cpack -G DEB -B "$work/pkg" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr) \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack"; }
  deb=$(ls "$work"/pkg/velmora_*.deb 2>/dev/null | head -n1)
  if [ -z "$deb" ]; then
    fail "cpack made no velmora_*.deb"
  else
    depends=$(dpkg-deb -f "$deb" Depends)
    for dep in libc6 libpng16-16 libsdl2-2.0-0 libstdc++6; do
      [[ "$depends" == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
    done
    for field in Maintainer Section Description; do
      [ -n "$(dpkg-deb -f "$deb" $field)" ] || fail "the package has no $field"
    done
    dpkg-deb -x "$deb" "$work/deb"
    check_units "the package (/usr)" "$work/deb" /usr/lib/systemd/user /usr/bin/velmora "$work/nohome"
    run "$work/deb/usr/bin/velmora" update -C "$work/data"
    [ "$status" = 0 ] || fail "the packaged program: status $status: $(cat "$work/err")"
    run env HOME="$work/debhome" XDG_DATA_HOME= "$work/deb/usr/bin/velmora" update --user-data
    grep -q "sample data from $work/deb/usr/share/velmora-sample" "$work/err" ||
      fail "the packaged program did not find its sample data: $(cat "$work/err")"
    if command -v lintian >/dev/null; then
      lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
        { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
    else skip_part "lintian is not installed"; fi
  fi
fi

finish "the installed tree and the package hold and run what a user needs"
