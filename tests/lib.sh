# Shared by the end-to-end test scripts (sourced after `set -u`): a work
# folder removed at exit, failures counted, fresh copies of the sample data.
# The sourcing script sets velmora and source_dir first. A script that must
# undo more at exit defines cleanup_more before sourcing this file.

work=$(mktemp -d)
cleanup() {
  if declare -F cleanup_more >/dev/null; then cleanup_more; fi
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# sample <name>: a fresh, writable copy of the sample data in $work/<name>;
# prints the folder.
sample() {
  rm -rf "${work:?}/$1"
  mkdir -p "$work/$1"
  cp "$source_dir/data/djia.dat" "$source_dir/data/maphc30.map" "$work/$1/"
  if [ -f "$source_dir/data/maph30.prd" ]; then cp "$source_dir/data/maph30.prd" "$work/$1/"; fi
  chmod u+w "$work/$1"/*
  echo "$work/$1"
}

# finish <what>: the verdict and the exit status.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "$1: all checks passed"
  exit 0
}
