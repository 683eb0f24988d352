#!/usr/bin/perl
# What reaches the sound server's output, with times: scripts/bench-playback.sh
# records the PulseAudio null sink's monitor through this and then finds when
# the sound stopped or started after each request.
#
#   parec --raw --format=s16le --rate=R --channels=2 ... | sound-monitor.pl record RAW TIMES
#     copies the stream to RAW and writes one line "NANOSECONDS BYTES" to TIMES
#     per read: the wall-clock time (as `date +%s%N`) when the first BYTES of
#     the stream had arrived.
#   sound-monitor.pl edges RAW TIMES RATE EVENTS
#     EVENTS has lines "NAME silence|sound NANOSECONDS": for "silence" the first
#     frame from which the sound stays silent for HOLD, for "sound" the first
#     non-silent frame, each searched from the request on. Prints
#     "NAME MILLISECONDS" (from the request to that frame leaving the server),
#     or "NAME none" when no such frame came.
#
# A frame's time is that of the read that brought it, less the frames after it
# in that read: the monitor delivers a few milliseconds at a time, so this is
# good to about 5 ms (a real sound card would add its own buffer after this).
use strict;
use warnings;
use Time::HiRes qw(clock_gettime CLOCK_REALTIME);

my $SILENT = 8;          # |sample| at or below this is silence (paused output is exact zeros)
my $HOLD_MS = 60;        # silence must last this long to count as "stopped"
my $LOOK_BACK_MS = 50;   # a change seen this long before the request means a clock error

sub record {
  my ($raw, $times) = @_;
  open(my $r, '>:raw', $raw) or die "$raw: $!\n";
  open(my $t, '>', $times) or die "$times: $!\n";
  select((select($t), $| = 1)[0]);
  my ($total, $buf) = (0, '');
  while (my $n = sysread(STDIN, $buf, 1 << 16)) {
    my $now = clock_gettime(CLOCK_REALTIME);
    print $r $buf;
    $total += $n;
    printf $t "%.0f %d\n", $now * 1e9, $total;
  }
}

sub edges {
  my ($raw, $times, $rate, $events) = @_;
  open(my $r, '<:raw', $raw) or die "$raw: $!\n";
  local $/;
  my $data = <$r>;
  my $frames = int(length($data) / 4);
  my $peak = sub {          # the larger of a frame's two samples, in size
    my ($a, $b) = map { abs } unpack('s<2', substr($data, 4 * $_[0], 4));
    return $a > $b ? $a : $b;
  };
  open(my $t, '<', $times) or die "$times: $!\n";
  local $/ = "\n";
  my (@at, @end);
  while (<$t>) { my ($ns, $bytes) = split; push @at, $ns; push @end, int($bytes / 4); }
  my $frame_time = sub {    # frame -> ns
    my ($f) = @_;
    my ($lo, $hi) = (0, $#end);
    while ($lo < $hi) { my $mid = int(($lo + $hi) / 2); if ($end[$mid] > $f) { $hi = $mid } else { $lo = $mid + 1 } }
    return $at[$lo] - ($end[$lo] - $f) * 1e9 / $rate;
  };
  my $frame_at = sub {      # ns -> the first frame at or after it
    my ($ns) = @_;
    my ($lo, $hi) = (0, $frames - 1);
    while ($lo < $hi) { my $mid = int(($lo + $hi) / 2); if ($frame_time->($mid) >= $ns) { $hi = $mid } else { $lo = $mid + 1 } }
    return $lo;
  };
  my $hold = int($HOLD_MS * $rate / 1000);
  open(my $e, '<', $events) or die "$events: $!\n";
  while (<$e>) {
    my ($name, $kind, $ns) = split;
    next unless defined $ns;
    my $from = $frame_at->($ns - $LOOK_BACK_MS * 1e6);
    my $found;
    if ($kind eq 'sound') {
      for (my $f = $from; $f < $frames; ++$f) { if ($peak->($f) > $SILENT) { $found = $f; last } }
    } else {
      my $quiet = 0;
      for (my $f = $from; $f < $frames; ++$f) {
        if ($peak->($f) > $SILENT) { $quiet = 0; next }
        if (++$quiet >= $hold) { $found = $f - $hold + 1; last }
      }
      # Silent from the first frame looked at: not a change this run can time.
      undef $found if defined $found && $found == $from;
    }
    if (defined $found) { printf "%s %.0f\n", $name, ($frame_time->($found) - $ns) / 1e6 }
    else { print "$name none\n" }
  }
}

my $mode = shift // '';
if ($mode eq 'record' && @ARGV == 2) { record(@ARGV) }
elsif ($mode eq 'edges' && @ARGV == 4) { edges(@ARGV) }
else { die "usage: sound-monitor.pl record RAW TIMES | edges RAW TIMES RATE EVENTS\n" }
