# A cups-pdf queue for the printing tests, sourced after harness.sh: the machine's CUPS
# scheduler, or a cupsd of the test's own when none runs (one of the test's processes, ended
# with them), and the folder cups-pdf writes the PDFs into.
#
#   cups_start_scheduler        a scheduler that answers; false when none runs or can be started
#   cups_pdf_model              prints the cups-pdf model for lpadmin, nothing when there is none
#   cups_pdf_folder             prints the folder cups-pdf writes this user's jobs into
#   cups_add_queue QUEUE MODEL  QUEUE on cups-pdf, enabled and taking jobs, with no job that an
#                               earlier queue of that name left
#   cups_queue_idle QUEUE       true when QUEUE holds no job
#   cups_remove_queue QUEUE     QUEUE gone, with its jobs

cups_scheduler_running() { lpstat -r 2>/dev/null | grep -q 'is running'; }

cups_start_scheduler() {
  cups_scheduler_running && return 0
  command -v lpadmin >/dev/null && [ -x /usr/sbin/cupsd ] || return 1
  /usr/sbin/cupsd -f &
  pids+=("$!")
  wait_until cups_scheduler_running 10
}

cups_pdf_model() {
  local model
  model=$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF_opt\.ppd/ {print $1; exit}')
  [ -n "$model" ] || model=$(lpinfo -m 2>/dev/null | awk 'tolower($0) ~ /cups-pdf/ {print $1; exit}')
  echo "$model"
}

# cups-pdf writes into its Out folder (normally ${HOME}/PDF of the job's owner).
cups_pdf_folder() {
  local home out
  home=$(getent passwd "$(id -un)" | cut -d: -f6)
  out=$(sed -n 's/^Out[[:space:]]\+//p' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n1)
  out=${out:-'${HOME}/PDF'}
  out=${out//'${HOME}'/$home}
  echo "${out//'${USER}'/$(id -un)}"
}

cups_add_queue() {
  local queue=$1 model=$2
  # lpadmin warns that drivers are deprecated; its message is shown only when it fails.
  # Made stopped first, so that any job an earlier run left for this name is dropped unprinted.
  lpadmin -p "$queue" -v cups-pdf:/ -m "$model" 2>"$work/lpadmin" || fail "lpadmin could not add $queue: $(cat "$work/lpadmin")"
  cancel -a -x "$queue" 2>/dev/null || true
  cupsenable "$queue" && cupsaccept "$queue" || fail "$queue does not take jobs"
}

cups_queue_idle() { [ -z "$(lpstat -o "$1" 2>/dev/null)" ]; }

# Jobs left on the queue would outlive a stopped cupsd in its spool and print again the next
# time a queue of this name appears: dropped for good before the queue goes.
cups_remove_queue() {
  cancel -a -x "$1" 2>/dev/null || true
  lpadmin -x "$1" 2>/dev/null || true
}
