// The admission tests' power vector: the inverse matrix times the noise.
#ifndef CELLSIM_CELLCTL_POWER_PRODUCT_H
#define CELLSIM_CELLCTL_POWER_PRODUCT_H

// For each row r: p[r] = 0, then for c = 0 .. n-1 in this order
// p[r] = w[r][c] * noise[c] + p[r], each step in double and stored as a
// float. w is n x n with row stride n. The fast path (rows four at a time,
// each row's sum still sequential in c) gives the same bits as
// power_product_reference; it uses the path chosen by inva_select_path.
void power_product(const float* w, const float* noise, float* p, int n);

// The sequential transcription, the oracle for power_product.
void power_product_reference(const float* w, const float* noise, float* p, int n);
// Its sum for one row of n entries.
float power_row_reference(const float* row, const float* noise, int n);

#endif
