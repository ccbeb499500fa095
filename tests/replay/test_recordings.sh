# Sourced by the batch tests: small lossless recordings of GStreamer's test patterns.

# make_test_recordings FOLDER WIDTH HEIGHT: FOLDER/pattern0.mkv, pattern11.mkv and
# pattern18.mkv, ten frames each at 30 per second.
make_test_recordings() {
  local folder=$1 width=$2 height=$3 pattern
  for pattern in 0 11 18; do
    gst-launch-1.0 -q videotestsrc num-buffers=10 pattern=$pattern \
      ! "video/x-raw,width=$width,height=$height,framerate=30/1" ! videoconvert \
      ! video/x-raw,format=BGRx ! avenc_ffv1 ! matroskamux \
      ! filesink location="$folder/pattern$pattern.mkv"
  done
}
