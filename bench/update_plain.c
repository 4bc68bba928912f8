/* The anchor of the whole-process benchmark of `velmora update`: the same
 * work as a plain C program with no checks at all. It reads the three data
 * files with strtof, recomputes the forecasts of day 201 to the newest day,
 * writes the forecast stream the way the program does (temporary file,
 * fsync, rename) and prints the accuracy line. Run in the data folder. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define DAYS 6000
#define CELLS 20200
#define LAGS 199

static float p[DAYS], pred[DAYS], map[CELLS];

static char* slurp(const char* name) {
  FILE* f = fopen(name, "rb");
  static char empty[1];
  if (!f) return empty;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* text = malloc((size_t)size + 1);
  size = (long)fread(text, 1, (size_t)size, f);
  text[size] = 0;
  fclose(f);
  return text;
}

/* Reads up to max values; returns how many. */
static int read_floats(const char* text, float* out, int max) {
  int n = 0;
  char* end;
  for (;;) {
    float v = strtof(text, &end);
    if (end == text || n == max) return n;
    out[n++] = v;
    text = end;
  }
}

int main(void) {
  int nod = read_floats(slurp("djia.dat"), p, DAYS) - 1;
  read_floats(slurp("maph30.prd"), pred, DAYS);

  char* text = slurp("maphc30.map");
  char* end;
  int jp = 0, focus = 0, flook = 10;
  for (;;) {
    float v = strtof(text, &end);
    text = end;
    map[jp] = v;
    if (v == 22222.0f) break;
    if (v != 0.0f) { ++jp; continue; }
    int run = (int)strtof(text, &end);
    text = end;
    if (run <= 1) { ++jp; continue; }
    for (int i = 1; i < run; ++i) map[jp + i] = 0.0f;
    jp += run;
  }
  focus = (int)strtol(text, &end, 10);
  flook = (int)strtol(end, &end, 10);

  for (int ref = 201; ref <= nod; ++ref) {
    double base = p[ref - focus];
    float sum = 0.0f, count = 0.0f;
    for (int lag = 1; lag <= LAGS; ++lag) {
      double v = (base - (double)p[ref - lag]) / base * 100.0 + 50.0;
      int bucket = v >= 99.0 ? 99 : v >= 0.0 ? (int)v : 0;
      sum += map[bucket * 200 + lag];
      count += 1.0f;
    }
    pred[ref] = (float)((double)sum / (double)count * 100.0);
  }

  FILE* out = fopen("maph30.prd.tmp", "wb");
  for (int d = 0; d <= nod; ++d) fprintf(out, "%f\r\n", (double)pred[d]);
  fflush(out);
  fsync(fileno(out));
  fclose(out);
  rename("maph30.prd.tmp", "maph30.prd");

  int stop = nod - flook, hits = 0;
  for (int d = stop - 399 < 0 ? 0 : stop - 399; d <= stop; ++d) {
    float max = -1000.0f, min = 1000.0f;
    for (int k = 1; k <= flook; ++k) {
      float chg = (float)(((double)p[d + k] / (double)p[d] - 1.0) * 100.0);
      if (chg > max) max = chg;
      if (chg < min) min = chg;
    }
    if (min <= pred[d] && pred[d] <= max) ++hits;
  }
  printf("Last 400 days accuracy = %3.0f%%\n", (double)hits / 400 * 100.0);
  return 0;
}
