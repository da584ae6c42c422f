# A private CUPS server in a scratch folder, for the print screenshots and
# the print bench. Source this file, then:
#   private_cups_start DIR   starts cupsd with every folder in DIR, a queue
#                            tw-sheet on a file: device (DIR/out/sheet.pdf)
#                            with the generic PDF printer's PPD (A4, margins
#                            0.25 in left and right, 0.5 in top and bottom),
#                            and exports CUPS_SERVER and PRINTER for it.
#   private_cups_wait_idle   waits until the queue has no job left.
#   private_cups_stop        stops that cupsd.
# The same setup as tests/printing/ui/PrintCupsTest.cpp; no root needed.
# The filters run as another user: every folder above DIR must be open to
# others (a mktemp -d folder is not; chmod 755 it).

PRIVATE_CUPS_PPD=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
PRIVATE_CUPS_PID=
PRIVATE_CUPS_DIR=

private_cups_start() {
  local t=$1
  PRIVATE_CUPS_DIR=$t
  for tool in /usr/sbin/cupsd lpadmin lpstat; do
    command -v "$tool" >/dev/null || { echo "private-cups: $tool is missing" >&2; return 1; }
  done
  [ -r "$PRIVATE_CUPS_PPD" ] || { echo "private-cups: $PRIVATE_CUPS_PPD is missing" >&2; return 1; }
  mkdir -p "$t"/{spool,cache,state,log,out,tmp}
  # The scheduler's filters run as another user: they must reach the folder.
  chmod 755 "$t"
  chmod 777 "$t/out"
  chmod 1777 "$t/tmp"
  cat >"$t/cupsd.conf" <<EOF
Listen $t/cups.sock
LogLevel info
WebInterface No
Browsing No
DefaultPolicy default
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF
  cat >"$t/cups-files.conf" <<EOF
ServerRoot $t
RequestRoot $t/spool
CacheDir $t/cache
StateDir $t/state
TempDir $t/tmp
AccessLog $t/log/access_log
ErrorLog $t/log/error_log
PageLog $t/log/page_log
FileDevice Yes
Sandboxing Relaxed
EOF
  /usr/sbin/cupsd -f -c "$t/cupsd.conf" -s "$t/cups-files.conf" &
  PRIVATE_CUPS_PID=$!
  export CUPS_SERVER="$t/cups.sock" PRINTER=tw-sheet
  local i
  for i in $(seq 200); do
    lpstat -r 2>/dev/null | grep -q "scheduler is running" && break
    sleep 0.1
  done
  lpstat -r 2>/dev/null | grep -q "scheduler is running" || { echo "private-cups: cupsd did not start" >&2; return 1; }
  lpadmin -p tw-sheet -E -v "file://$t/out/sheet.pdf" -P "$PRIVATE_CUPS_PPD" -o PageSize=A4
}

private_cups_wait_idle() {
  local i
  for i in $(seq 600); do
    [ -z "$(lpstat -o tw-sheet 2>/dev/null)" ] && return 0
    if lpstat -p tw-sheet 2>/dev/null | grep -q "Filter failed"; then
      echo "private-cups: a filter failed; see $PRIVATE_CUPS_DIR/log/error_log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "private-cups: the queue did not empty" >&2
  return 1
}

private_cups_stop() {
  if [ -n "$PRIVATE_CUPS_PID" ]; then
    kill "$PRIVATE_CUPS_PID" 2>/dev/null || true
    wait "$PRIVATE_CUPS_PID" 2>/dev/null || true
    PRIVATE_CUPS_PID=
  fi
}
