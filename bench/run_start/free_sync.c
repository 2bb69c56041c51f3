/* Loaded with LD_PRELOAD by bench_run_start --free-sync only: fsync and
   fdatasync return at once, so a run's wall time without the disk's syncs
   can be told from the same run with them. Never for real results. */
int fsync(int fd) {
    (void)fd;
    return 0;
}
int fdatasync(int fd) {
    (void)fd;
    return 0;
}
