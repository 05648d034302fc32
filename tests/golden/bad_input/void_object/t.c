/* void can never be completed, so neither scope can hold such an object. */
void v;
int main(void) {
  void w;
  return 0;
}
