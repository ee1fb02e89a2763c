#!/usr/bin/env bash
# Checks a built Debian package: its control data and contents (dpkg-deb), lintian's verdict,
# and, as root, the package itself: installed with apt-get, the programs run from /usr/bin
# (tolvane-nox mails through the end-to-end rig, the window opens on a virtual display), the
# desktop entry, icon, manual page and user unit are in place; then it is purged again.
#
#   tests/dist/package_check.sh PATH_TO_DEB
#
# Not root: the installation is skipped, except under CI=true where that is a failure.
# Prints "N passed, N failed" last; exit status 1 when any check failed.
set -uo pipefail

deb=$(realpath "${1:?usage: package_check.sh PATH_TO_DEB}")
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
version=$(sed -n 's/^project(tolvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
passed=0
failed=0

pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
verdict() { if [ "$2" -eq 0 ]; then pass "$1"; else fail "$1"; fi; }

check_info() {
  local info field problems=0
  info=$(dpkg-deb --info "$deb") || return 1
  echo "$info" | sed 's/^/    /'
  field() { echo "$info" | sed -n "s/^ $1: //p"; }
  [ "$(field Package)" = tolvane ] || { echo "  Package is '$(field Package)'"; problems=1; }
  [ "$(field Version)" = "$version" ] || { echo "  Version is '$(field Version)', not $version"; problems=1; }
  [ "$(field Architecture)" = amd64 ] || { echo "  Architecture is '$(field Architecture)'"; problems=1; }
  [[ $(basename "$deb") == "tolvane_${version}_amd64.deb" ]] || { echo "  named $(basename "$deb")"; problems=1; }
  # Dependencies computed from the binaries, and the platform plugins that no binary links.
  # libqt6keychain1 comes from the keyring module, which dpkg-shlibdeps reads like the programs.
  for needed in libc6 libqt6core6 libqt6network6 libqt6widgets6 libqt6keychain1 qt6-qpa-plugins \
      libsecret-1-0; do
    field Depends | tr ',' '\n' | grep -q "^ *$needed\b" || { echo "  Depends lacks $needed"; problems=1; }
  done
  return $problems
}

check_contents() {
  local contents problems=0 path
  contents=$(dpkg-deb --contents "$deb") || return 1
  for path in ./usr/bin/tolvane ./usr/bin/tolvane-nox ./usr/share/applications/tolvane.desktop \
      ./usr/share/metainfo/tolvane.metainfo.xml ./usr/share/man/man1/tolvane.1.gz \
      ./usr/share/man/man1/tolvane-nox.1.gz ./usr/share/doc/tolvane/changelog.gz \
      ./usr/lib/systemd/user/tolvane.service ./usr/share/icons/hicolor/48x48/apps/tolvane.png \
      ./usr/share/icons/hicolor/128x128/apps/tolvane.png \
      ./usr/share/icons/hicolor/256x256/apps/tolvane.png \
      ./usr/share/icons/hicolor/scalable/apps/tolvane.svg; do
    echo "$contents" | awk '{ print $6 }' | grep -qx "$path" || { echo "  missing $path"; problems=1; }
  done
  # The keyring module, in the library directory the build chose (lib, or lib/TRIPLET).
  echo "$contents" | awk '{ print $6 }' | grep -qE '^\./usr/lib/([a-z0-9_]+-linux-gnu/)?tolvane/tolvane-keyring\.so$' ||
    { echo "  missing the keyring module tolvane-keyring.so"; problems=1; }
  if echo "$contents" | awk '{ print $6 }' | grep -E '^\./usr/local/|^\./(home|tmp|work)/'; then
    echo "  files outside the system layout"; problems=1
  fi
  return $problems
}

# lintian works offline; its errors fail the check, its warnings and notes are reported. The
# project has not chosen its licence yet, so there is no copyright file to ship.
check_lintian() {
  local output
  output=$(lintian --tag-display-limit 0 --display-info --suppress-tags no-copyright-file \
    "$deb" 2>&1 | grep -v '^running with root privileges')
  echo "lintian says:"
  if [ -n "$output" ]; then echo "$output" | sed 's/^/    /'; else echo "    (nothing)"; fi
  ! echo "$output" | grep -q '^E: '
}

install_checks() {
  local work problems=0 installed
  work=$(mktemp -d /tmp/tolvane-deb-XXXXXX)
  installed=$(dpkg-query -W -f='${Status}' tolvane 2>/dev/null)
  if [[ $installed == *"install ok installed"* ]]; then
    echo "  a tolvane package is already installed; not touching it"; return 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; return 1; }

  [ "$(cd / && tolvane-nox --version)" = "tolvane-nox $version" ] || { echo "  tolvane-nox --version"; problems=1; }
  [ "$(cd / && tolvane --version)" = "tolvane $version" ] || { echo "  tolvane --version"; problems=1; }
  [ "$(command -v tolvane-nox)" = /usr/bin/tolvane-nox ] || { echo "  tolvane-nox not on PATH"; problems=1; }
  desktop-file-validate /usr/share/applications/tolvane.desktop || problems=1
  [ -f /usr/share/icons/hicolor/48x48/apps/tolvane.png ] || { echo "  no 48x48 icon"; problems=1; }
  [ "$(man -w tolvane)" = /usr/share/man/man1/tolvane.1.gz ] || { echo "  man -w tolvane: $(man -w tolvane 2>&1)"; problems=1; }
  for page in tolvane tolvane-nox; do
    MANWIDTH=80 man "$page" 2>&1 | grep -q -- '--set-password' || { echo "  man $page does not render"; problems=1; }
  done
  mkdir -m 700 "$work/runtime"
  if ! XDG_RUNTIME_DIR=$work/runtime systemd-analyze --user verify \
      /usr/lib/systemd/user/tolvane.service >"$work/verify.log" 2>&1 ||
      grep -q . "$work/verify.log"; then
    echo "  the user unit does not verify:"; sed 's/^/    /' "$work/verify.log"; problems=1
  fi
  if ldd /usr/bin/tolvane-nox | grep -E 'libQt6(Gui|Widgets|OpenGL)|libX11|libxcb|libGL[.X]|libEGL|libOpenGL'; then
    echo "  the installed tolvane-nox loads GUI libraries"; problems=1
  fi
  if ldd /usr/bin/tolvane-nox | grep -E 'libqt6keychain|libQt6DBus|libdbus-1'; then
    echo "  the installed tolvane-nox links the keyring's libraries (the module should)"; problems=1
  fi
  # The installed program finds its installed module: without a session bus the keyring's own
  # words give the reason, never a module that could not be loaded.
  printf '[config]\nserveur=smtp.relay.test\nutilisateur=moi\n' >"$work/keyring.ini"
  if ! (cd / && echo pw | env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
      tolvane-nox --set-password --config "$work/keyring.ini") >"$work/keyring.log" 2>&1 ||
      grep -q 'tolvane-keyring' "$work/keyring.log"; then
    echo "  the installed keyring module was not loaded:"; sed 's/^/    /' "$work/keyring.log"; problems=1
  fi

  # The window opens with the installed platform plugins: still running after a few seconds.
  /usr/bin/python3 - "$source_dir/tests/e2e" "$work" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
import emule_fixture
from pathlib import Path
work = Path(sys.argv[2])
emule = emule_fixture.write_emule_dir(work / "emule", "Paquete", emule_fixture.standard_downloads())
emule_fixture.write_config(work / "config.ini", "a@sender.invalid", "b@recipient.invalid", 60, emule.root)
EOF
  (cd / && exec xvfb-run -a env -u QT_QPA_PLATFORM tolvane --config "$work/config.ini") >"$work/window.log" 2>&1 &
  local window=$!
  sleep 5
  if pgrep -P "$window" -x tolvane >/dev/null; then
    pkill -TERM -P "$window" 2>/dev/null; wait "$window" 2>/dev/null
  else
    echo "  the installed window did not stay open:"; sed 's/^/    /' "$work/window.log"; problems=1
  fi

  # The installed tolvane-nox mails through real DNS and SMTP peers.
  "$source_dir/tests/e2e/mail_delivery_test.py" /usr/bin/tolvane-nox --only exchanger_preference \
    | sed 's/^/    /'
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "  the installed tolvane-nox did not mail"; problems=1; }
  rm -rf "$work"
  return $problems
}

remove_package() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tolvane >/dev/null 2>&1
  ! dpkg-query -W -f='${Status}' tolvane 2>/dev/null | grep -q "install ok installed"
}

check_info; verdict "dpkg-deb --info" $?
check_contents; verdict "dpkg-deb --contents" $?
if command -v lintian >/dev/null; then
  check_lintian; verdict "lintian" $?
elif [ "${CI:-}" = true ]; then
  fail "lintian (not installed)"
else
  echo "SKIP lintian (not installed)"
fi
if [ "$(id -u)" -eq 0 ]; then
  install_checks; verdict "installed package" $?
  remove_package; verdict "package removed again" $?
elif [ "${CI:-}" = true ]; then
  fail "installed package (needs root)"
else
  echo "SKIP installed package (needs root)"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
