	.text
	.globl	main
main:
	addi	sp, sp, -32
	sd	ra, 24(sp)
	sd	s0, 16(sp)
	addi	s0, sp, 32
	addi	sp, sp, -16
	li	t0, 9
	sd	t0, 0(sp)
	li	a0, 1
	li	a1, 2
	li	a2, 3
	li	a3, 4
	li	a4, 5
	li	a5, 6
	li	a6, 7
	li	a7, 8
	call	f
	addi	sp, sp, 16
	sd	a0, -24(s0)
	ld	a0, -24(s0)
	sext.w	a0, a0
	ld	ra, 24(sp)
	ld	s0, 16(sp)
	addi	sp, sp, 32
	ret
.Lmain.post_goto0:
	li	a0, 0
	ld	ra, 24(sp)
	ld	s0, 16(sp)
	addi	sp, sp, 32
	ret

	.section .note.GNU-stack,"",@progbits
