/* Writes tone_441hz_mono.mp3: 1.5 s of a 441 Hz sine at half full scale, mono, 44.1 kHz, 48 kbit/s.
 * Made once with the system's LAME library (libmp3lame0, loaded at run time because its headers are
 * not installed); the output is committed next to this file.
 *   cc make_tone_mp3.c -o make_tone_mp3 -ldl -lm && ./make_tone_mp3 tone_441hz_mono.mp3 */
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>

typedef void* lame_t;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* lib = dlopen("libmp3lame.so.0", RTLD_NOW);
    if (!lib) { fprintf(stderr, "%s\n", dlerror()); return 1; }
    lame_t (*init)(void) = (lame_t (*)(void))dlsym(lib, "lame_init");
    int (*setRate)(lame_t, int) = (int (*)(lame_t, int))dlsym(lib, "lame_set_in_samplerate");
    int (*setOutRate)(lame_t, int) = (int (*)(lame_t, int))dlsym(lib, "lame_set_out_samplerate");
    int (*setChannels)(lame_t, int) = (int (*)(lame_t, int))dlsym(lib, "lame_set_num_channels");
    int (*setMode)(lame_t, int) = (int (*)(lame_t, int))dlsym(lib, "lame_set_mode");
    int (*setBitrate)(lame_t, int) = (int (*)(lame_t, int))dlsym(lib, "lame_set_brate");
    int (*initParams)(lame_t) = (int (*)(lame_t))dlsym(lib, "lame_init_params");
    int (*encode)(lame_t, const short*, const short*, int, unsigned char*, int) =
        (int (*)(lame_t, const short*, const short*, int, unsigned char*, int))dlsym(lib, "lame_encode_buffer");
    int (*flush)(lame_t, unsigned char*, int) = (int (*)(lame_t, unsigned char*, int))dlsym(lib, "lame_encode_flush");
    int (*closeLame)(lame_t) = (int (*)(lame_t))dlsym(lib, "lame_close");
    if (!init || !setRate || !setOutRate || !setChannels || !setMode || !setBitrate || !initParams || !encode ||
        !flush || !closeLame)
        return 1;

    enum { kFrames = 66150 };
    static short pcm[kFrames];
    for (int i = 0; i < kFrames; ++i) pcm[i] = (short)lround(16384.0 * sin(2.0 * M_PI * i / 100.0));

    lame_t lame = init();
    setRate(lame, 44100);
    setOutRate(lame, 44100);
    setChannels(lame, 1);
    setMode(lame, 3 /* MONO */);
    setBitrate(lame, 48);
    if (initParams(lame) < 0) return 1;
    static unsigned char out[1 << 20];
    int size = encode(lame, pcm, pcm, kFrames, out, sizeof out);
    if (size < 0) return 1;
    int tail = flush(lame, out + size, (int)sizeof out - size);
    if (tail < 0) return 1;
    size += tail;
    closeLame(lame);
    FILE* f = fopen(argv[1], "wb");
    if (!f || fwrite(out, 1, (size_t)size, f) != (size_t)size) return 1;
    fclose(f);
    printf("%d bytes\n", size);
    return 0;
}
