# Sourced by scripts/run and scripts/test: installs the Debian packages the build, the tests
# and the program need, when any of them is missing.
TOLVANE_PACKAGES="cmake ninja-build g++ pkg-config libgl-dev
 qt6-base-dev qt6-svg-dev qt6-translations-l10n
 libquazip1-qt6-dev libpugixml-dev libfreexl-dev libgsf-1-dev libmspack-dev fp-utils libsodium-dev
 libgtest-dev libgmock-dev libbenchmark-dev
 fonts-arphic-uming fonts-arphic-ukai fonts-liberation
 xvfb xauth xdotool poppler-utils
 acl dpkg-dev file
 libqt6sql6-psql libpq-dev postgresql qt6-charts-dev libqt6charts6 libqt6opengl6-dev"

tolvane_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

tolvane_install_deps() {
  local missing=()
  for p in $TOLVANE_PACKAGES; do
    tolvane_installed "$p" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# tolvane_build <folder> [cmake options…]; TOLVANE_TARGET, when set, builds only that target.
tolvane_build() {
  local dir=${1:-build}
  shift || true
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$dir" -j "$(nproc)" ${TOLVANE_TARGET:+--target "$TOLVANE_TARGET"}
}
