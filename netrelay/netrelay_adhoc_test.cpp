// test-labels: netrelay
