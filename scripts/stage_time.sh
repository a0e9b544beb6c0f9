# Sourced by scripts/setup, test and fuzz: `stage NAME COMMAND...` runs the
# command and, when QUILLMAR_STAGE_TIMES names a file (CI sets it), appends
# the stage's name and seconds to it, so a run can say where its minutes went.
stage() {
  local name=$1 start status=0
  shift
  start=$(date +%s)
  "$@" || status=$?
  if [[ -n "${QUILLMAR_STAGE_TIMES:-}" ]]; then
    printf '%s\t%s\n' "$name" "$(( $(date +%s) - start ))" >> "$QUILLMAR_STAGE_TIMES"
  fi
  return "$status"
}
