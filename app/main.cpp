// rainex: infills and extends the monthly records of a group of rain gauges.
int main() { return 0; }
