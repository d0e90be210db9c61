# Sourced by the test scripts: waits for a condition instead of for a time.
# wait_for SECONDS COMMAND [ARGS...]: runs the command every 50 ms until it
# succeeds (returns 0) or the time is up (returns 1).
wait_for() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.05
    done
}
